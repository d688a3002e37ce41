#include "player/core/LegacyNetConnections.h"

#include "player/core/CorePlayer.h"
#include "player/core/DomainScope.h"
#include "player/core/LegacyNativeSupport.h"
#include "player/core/RemotingConnection.h"
#include "player/core/URLPolicy.h"

#include <algorithm>
#include <string>

namespace player {

LegacyNetConnections::LegacyNetConnections(LegacyRuntime& runtime) : runtime_(runtime) {}

LegacyNetConnections::~LegacyNetConnections() = default;

void LegacyNetConnections::native(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    LegacyNetConnections& connections = runtime.netConnections();
    ScriptObject* self = call.thisObject;
    const auto argument = [&](int index) { return index < call.argumentCount ? call.arguments[index] : ScriptAtom::undefined(); };
    switch (call.word) {
    case kConnect:
        call.result = ScriptAtom::makeBool(connections.connect(self, call.arguments, call.argumentCount));
        return;
    case kClose:
        if (RemotingConnection* remoting = connections.openOf(self))
            remoting->close();
        return;
    case kCall:
        if (RemotingConnection* remoting = connections.openOf(self); remoting && call.argumentCount >= 1 && !isAbsent(call.arguments[0])) {
            const int extra = std::max(call.argumentCount - 2, 0);
            remoting->call(runtime.toText(call.arguments[0]), LegacyContext::asObject(argument(1)), call.arguments + 2, extra);
        }
        return;
    case kAddHeader:
        if (RemotingConnection* remoting = connections.openOf(self); remoting && call.argumentCount >= 1 && !isAbsent(call.arguments[0]))
            remoting->addHeader(runtime.toText(call.arguments[0]), runtime.toBooleanValue(argument(1)), argument(2));
        return;
    default:
        return;
    }
}

bool LegacyNetConnections::connect(ScriptObject* object, const ScriptAtom* arguments, int count)
{
    if (!object || object->kind() != ScriptObject::kNetConnection || count < 1 || isAbsent(arguments[0]))
        return false;
    // A connection connects anew: what it called before goes out and is answered, no more calls join it.
    if (RemotingConnection* previous = openOf(object))
        previous->close();
    const std::string url = runtime_.toText(arguments[0]);
    CorePlayer* player = playerOf(runtime_);
    if (!player || !(startsWithNoCase(url, "http:") || startsWithNoCase(url, "https:")))
        return false;
    if (player->checkUrlSchemePolicy(url, callerContext(*player, object), CorePlayer::policyData, false) != CorePlayer::policyAllowed)
        return false;
    connections_.push_back(std::make_unique<RemotingConnection>(runtime_, *player, object, url));
    return true;
}

RemotingConnection* LegacyNetConnections::openOf(const ScriptObject* object) const
{
    for (const std::unique_ptr<RemotingConnection>& connection : connections_) {
        if (connection->netConnection() == object && !connection->isClosed())
            return connection.get();
    }
    return nullptr;
}

void LegacyNetConnections::flush()
{
    std::erase_if(connections_, [](const std::unique_ptr<RemotingConnection>& connection) { return connection->finished(); });
    // A flush queues requests only: no script runs, so the list stays as it is.
    for (const std::unique_ptr<RemotingConnection>& connection : connections_)
        connection->flush();
}

RemotingConnection* LegacyNetConnections::answering(const void* receiver) const
{
    for (const std::unique_ptr<RemotingConnection>& connection : connections_) {
        if (connection->receives(receiver))
            return connection.get();
    }
    return nullptr;
}

} // namespace player
