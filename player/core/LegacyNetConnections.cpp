#include "player/core/LegacyNetConnections.h"

#include "display/ScriptPlayer.h"
#include "legacy/HeldValue.h"
#include "net/NetConnectionUrl.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/DomainScope.h"
#include "player/core/LegacyNativeSupport.h"
#include "player/core/LegacyServerConnection.h"
#include "player/core/RemotingConnection.h"
#include "player/core/URLPolicy.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"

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
    const auto argument = [&](int index) { return call.argument(index); };
    LegacyServerConnection* server = connections.serverOf(self);
    switch (call.word) {
    case kConnect:
        call.result = connections.connect(self, call.arguments, call.argumentCount);
        return;
    case kClose:
        if (RemotingConnection* remoting = connections.openOf(self))
            remoting->close();
        if (server)
            server->close();
        return;
    case kCall:
        if (call.argumentCount < 1 || isAbsent(call.arguments[0]))
            return;
        if (RemotingConnection* remoting = connections.openOf(self)) {
            const int extra = std::max(call.argumentCount - 2, 0);
            remoting->call(runtime.toText(call.arguments[0]), LegacyContext::asObject(argument(1)), call.arguments + 2, extra);
        } else if (server) {
            server->call(runtime.toText(call.arguments[0]), LegacyContext::asObject(argument(1)), call.arguments + 2, std::max(call.argumentCount - 2, 0));
        }
        return;
    case kAddHeader:
        if (RemotingConnection* remoting = connections.openOf(self); remoting && call.argumentCount >= 1 && !isAbsent(call.arguments[0]))
            remoting->addHeader(runtime.toText(call.arguments[0]), runtime.toBooleanValue(argument(1)), argument(2));
        return;
    default:
        if (server && call.word >= kFirstQuery && call.word <= kLastQuery)
            call.result = server->query(call.word);
        return;
    }
}

ScriptAtom LegacyNetConnections::connect(ScriptObject* object, const ScriptAtom* arguments, int count)
{
    if (count < 1)
        return ScriptAtom::undefined();
    if (!object || object->kind() != ScriptObject::kNetConnection)
        return ScriptAtom::makeBool(false);
    // A connection connects anew: what it called before goes out and is answered, no more calls join it.
    if (RemotingConnection* previous = openOf(object))
        previous->close();
    CorePlayer* player = playerOf(runtime_);
    if (!player)
        return ScriptAtom::makeBool(false);
    const auto failed = [&] {
        ScriptObject* info = runtime_.newPlainObject();
        const legacy::HeldValue held(runtime_.context(), LegacyRuntime::objectValue(info));
        info->setMemberByName("code", runtime_.string("NetConnection.Connect.Failed"));
        info->setMemberByName("level", runtime_.string("error"));
        LegacyServerConnection::tellStatus(runtime_, object, LegacyRuntime::objectValue(info), "error");
        return ScriptAtom::makeBool(false);
    };
    if (arguments[0].kind() == ScriptAtom::kNull)
        return connectToServer(object, nullptr, arguments + 1, count - 1);
    if (LegacyContext::asObject(arguments[0]))
        return failed();
    const std::string given = runtime_.toText(arguments[0]);
    const int32_t version = player->levels ? player->levels->swfVersion() : 0;
    if (given.empty() || (version >= 8 && (startsWithNoCase(given, "rtmpe:") || startsWithNoCase(given, "rtmpte:"))) || net::NetConnectionUrl::isFunctionUrl(given))
        return failed();
    PlayerSystemServices* services = player->systemServices;
    const std::string contentUrl = services ? services->contextUrl(callerContext(*player, object)) : player->rootMovieUrl;
    const std::optional<std::string> normalised = net::NetConnectionUrl::normalise(given, contentUrl);
    if (!normalised && !net::NetConnectionUrl::isBarePeerToPeer(given))
        return failed();
    const std::string url = normalised.value_or(given);
    SecurityContext* context = callerContext(*player, object);
    if (!startsWithNoCase(url, "http:") && !startsWithNoCase(url, "https:")) {
        // The connection core is the system services': so is the judgement of its URLs.
        if (!services || services->checkUrlSchemePolicy(url, context, CorePlayer::policyData, true) != CorePlayer::policyAllowed)
            return failed();
        return connectToServer(object, &url, arguments + 1, count - 1);
    }
    if (player->checkUrlSchemePolicy(url, context, CorePlayer::policyData, false) != CorePlayer::policyAllowed)
        return failed();
    if (LegacyServerConnection* server = serverOf(object))
        server->close();
    connections_.push_back(std::make_unique<RemotingConnection>(runtime_, *player, object, url));
    return ScriptAtom::makeBool(true);
}

ScriptAtom LegacyNetConnections::connectToServer(ScriptObject* object, const std::string* url, const ScriptAtom* arguments, int count)
{
    LegacyServerConnection* server = serverOf(object);
    if (!server) {
        CorePlayer& player = *playerOf(runtime_);
        net::ConnectionEngine* engine = player.systemServices ? player.systemServices->connectionEngine() : nullptr;
        player.movieContent().ensureVmCore();
        PlayerToplevel* toplevel = engine && player.qvmCore() && player.levels ? player.qvmCore()->getToplevel(player.levels) : nullptr;
        if (!toplevel)
            return ScriptAtom::makeBool(false);
        servers_.push_back(std::make_unique<LegacyServerConnection>(runtime_, *engine, *toplevel, object));
        server = servers_.back().get();
    }
    const std::optional<bool> started = server->connect(url, arguments, count);
    return started ? ScriptAtom::makeBool(*started) : ScriptAtom::undefined();
}

LegacyServerConnection* LegacyNetConnections::serverOf(const ScriptObject* object) const
{
    for (const std::unique_ptr<LegacyServerConnection>& server : servers_) {
        if (server->netConnection() == object)
            return server.get();
    }
    return nullptr;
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
    std::erase_if(servers_, [](const std::unique_ptr<LegacyServerConnection>& server) { return server->finished(); });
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
