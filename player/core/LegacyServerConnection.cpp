#include "player/core/LegacyServerConnection.h"

#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "net/ReservedHandlers.h"
#include "player/core/CorePlayer.h"
#include "player/core/DomainScope.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/script/LegacyCycleTable.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/AtomList.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <algorithm>

namespace player {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

namespace {

// The members the connect's first step sets and its close removes.
constexpr const char* kUri = "uri";
constexpr const char* kRouteInfo = "qladInfo";
// "isConnected" is the connection class's own: hidden, read-only and fixed for script, not for us.
constexpr std::uint32_t kConnectedFlags = 7 | ScriptObject::kOverrideReadOnly;

bool endsTheConnect(const std::string& code)
{
    return code == "NetConnection.Connect.Success" || code == "NetConnection.Connect.Failed" || code == "NetConnection.Connect.Closed";
}

} // namespace

LegacyServerConnection::LegacyServerConnection(LegacyRuntime& runtime, net::ConnectionEngine& engine, PlayerToplevel& toplevel,
                                               ScriptObject* netConnection)
    : runtime_(runtime), toplevel_(toplevel), netConnection_(netConnection), peer_(engine.createPeer(*this))
{
}

// The core goes first: nothing it does on its way out reaches the responders.
LegacyServerConnection::~LegacyServerConnection()
{
    peer_.reset();
}

ScriptAtom LegacyServerConnection::legacyValueOf(vm::Atom value)
{
    LegacyCycleTable cycles;
    return toplevel_.scriptToLegacyValue(value, &cycles, runtime_.context());
}

vm::Atom LegacyServerConnection::scriptValueOf(ScriptAtom value)
{
    return toplevel_.legacyToScriptValue(value);
}

std::optional<bool> LegacyServerConnection::connect(const std::string* url, const ScriptAtom* arguments, int count)
{
    // The copies hang from nothing else until the core has encoded them: the list keeps them.
    vm::AtomList kept(toplevel_.core()->collector());
    std::vector<vm::Atom> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(scriptValueOf(arguments[i]));
        kept.add(values.back());
    }
    const bool wasConnected = peer_->isConnected();
    const net::ConnectionPeer::ConnectAnswer answer = peer_->connect(url, values.data(), int32_t(values.size()));
    if (answer == net::ConnectionPeer::ConnectAnswer::kInsideStatusDispatch)
        return std::nullopt;
    netConnection_->setMemberByName(kUri, url ? runtime_.string(url->c_str()) : ScriptAtom::null());
    netConnection_->deleteMember(runtime_.name(kRouteInfo));
    const bool started = answer == net::ConnectionPeer::ConnectAnswer::kStarted;
    // The end of the connection this one replaces is told first, then this one's outcome.
    outcomesAwaited_ = (wasConnected ? 1 : 0) + (started ? 1 : 0);
    setConnectedMember();
    return started;
}

void LegacyServerConnection::close()
{
    const bool wasConnected = peer_->isConnected();
    peer_->command(1, nullptr, 0);
    netConnection_->deleteMember(runtime_.name(kUri));
    // The close is told at the next service.
    outcomesAwaited_ = wasConnected ? 1 : 0;
    setConnectedMember();
}

void LegacyServerConnection::call(const std::string& command, ScriptObject* responder, const ScriptAtom* arguments, int count)
{
    vm::VMCore* core = toplevel_.core();
    vm::AtomList kept(core->collector());
    std::vector<vm::Atom> values {core->newStringUTF8(reinterpret_cast<const uint8_t*>(command.data()), int32_t(command.size()))->toAtom()};
    kept.add(values.back());
    vm::Atom token = vm::kNullObjectAtom;
    if (responder) {
        responders_.emplace_back(nextResponder_, responder);
        token = core->intToAtom(nextResponder_++);
    }
    values.push_back(token);
    for (int i = 0; i < count; ++i) {
        values.push_back(scriptValueOf(arguments[i]));
        kept.add(values.back());
    }
    peer_->command(2, values.data(), int32_t(values.size()));
}

ScriptAtom LegacyServerConnection::query(int32_t number)
{
    if (!peer_->isConnected())
        return ScriptAtom::undefined();
    const net::ConnectionPeer::QueryAnswer answer = peer_->query(number);
    if (number == 5)
        return ScriptAtom::makeBool(answer.truth);
    return answer.isNull ? ScriptAtom::null() : runtime_.string(answer.text.c_str());
}

bool LegacyServerConnection::finished() const
{
    return outcomesAwaited_ == 0 && !peer_->isConnected();
}

net::ConnectionScript LegacyServerConnection::connectionScript()
{
    CorePlayer* player = playerOf(runtime_);
    display::ScriptPlayer* movie = player ? player->levels : nullptr;
    PlayerSystemServices* services = player ? player->systemServices : nullptr;
    net::ConnectionScript script;
    script.toplevel = &toplevel_;
    // First-generation values travel as AMF0, and their connect names no object encoding.
    script.objectEncoding = 0;
    script.namesObjectEncoding = false;
    script.contentUrl = services ? services->contextUrl(callerContext(*player, netConnection_)) : std::string();
    script.contentVersion = movie ? movie->swfVersion() : 0;
    script.movie = movie;
    const auto number = [&](const char* name, int32_t& into) {
        ScriptAtom value;
        if (runtime_.getMemberByName(netConnection_, name, value) && (value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber))
            into = runtime_.toInteger(value);
    };
    number("qladZone", script.discoveryZone);
    number("qladPort", script.discoveryPort);
    number("qladWait", script.discoveryWaitMs);
    ScriptAtom only;
    script.discoveryOnly = runtime_.getMemberByName(netConnection_, "qladOnly", only) && runtime_.toBooleanValue(only);
    ScriptAtom contentType;
    if (runtime_.getMemberByName(netConnection_, "contentType", contentType) && LegacyContext::isText(contentType))
        script.contentType = runtime_.toText(contentType);
    return script;
}

void LegacyServerConnection::setConnectedMember()
{
    netConnection_->setMemberByName("isConnected", ScriptAtom::makeBool(peer_->isConnected()), kConnectedFlags);
}

void LegacyServerConnection::tellStatus(LegacyRuntime& runtime, ScriptObject* connection, ScriptAtom info, const std::string& level)
{
    DomainScope scope(runtime, connection);
    // The info object's only holder while script runs.
    legacy::HeldValue held(runtime.context(), info);
    runtime.callMethod(connection, "onStatus", &info, 1);
    ScriptAtom system;
    ScriptObject* global = runtime.getGlobalObject();
    if (level == "error" && global && runtime.getMemberByName(global, "System", system))
        runtime.callMethod(LegacyContext::asObject(system), "onStatus", &info, 1);
}

void LegacyServerConnection::status(const std::string& code, const std::string& level, const std::string& description)
{
    if (endsTheConnect(code))
        outcomesAwaited_ = std::max(outcomesAwaited_ - 1, 0);
    setConnectedMember();
    ScriptObject* info = runtime_.newPlainObject();
    const legacy::HeldValue held(runtime_.context(), LegacyRuntime::objectValue(info));
    info->setMemberByName("code", runtime_.string(code.c_str()));
    info->setMemberByName("level", runtime_.string(level.c_str()));
    if (!description.empty())
        info->setMemberByName("description", runtime_.string(description.c_str()));
    tellStatus(runtime_, netConnection_, LegacyRuntime::objectValue(info), level);
}

void LegacyServerConnection::statusInfo(vm::Atom info)
{
    const ScriptAtom copy = legacyValueOf(info);
    ScriptObject* object = LegacyContext::asObject(copy);
    if (!object)
        return;
    legacy::HeldValue held(runtime_.context(), copy);
    ScriptAtom code;
    ScriptAtom level;
    if (runtime_.getMemberByName(object, "code", code) && endsTheConnect(runtime_.toText(code)))
        outcomesAwaited_ = std::max(outcomesAwaited_ - 1, 0);
    setConnectedMember();
    tellStatus(runtime_, netConnection_, copy, runtime_.getMemberByName(object, "level", level) ? runtime_.toText(level) : std::string());
}

// A plain name of a method the connection object has, and none of the commands a connection or
// stream answers: a server cannot close, call or connect through it, nor reach another object.
bool LegacyServerConnection::serverCall(const std::string& name, const vm::Atom* arguments, int32_t count, vm::Atom& result)
{
    result = vm::kUndefinedAtom;
    ScriptAtom function;
    if (name.find('/') != std::string::npos || net::isReservedHandler(name) || !runtime_.getMemberByName(netConnection_, name.c_str(), function)
        || !runtime_.isFunction(function))
        return false;
    DomainScope scope(runtime_, netConnection_);
    legacy::HeldValues values(runtime_.context());
    for (int32_t i = 0; i < count; ++i)
        values.push_back(legacyValueOf(arguments[i]));
    for (int32_t i = count - 1; i >= 0; --i)
        runtime_.push(values[size_t(i)]);
    runtime_.callMethodByName(netConnection_, name.c_str(), count);
    result = scriptValueOf(runtime_.pop());
    return true;
}

bool LegacyServerConnection::respond(vm::Atom responder, bool isStatus, vm::Atom value)
{
    const int32_t number = vm::atomKind(responder) == vm::kIntegerTag ? int32_t(toplevel_.core()->atomToNumber(responder)) : 0;
    const auto entry = std::find_if(responders_.begin(), responders_.end(), [number](const auto& held) { return held.first == number; });
    if (entry == responders_.end())
        return false;
    const legacy::HeldScriptObject held = entry->second;
    responders_.erase(entry);
    DomainScope scope(runtime_, held);
    const ScriptAtom copy = legacyValueOf(value);
    const legacy::HeldValue keep(runtime_.context(), copy);
    runtime_.callMethod(held, isStatus ? "onStatus" : "onResult", &copy, 1);
    return false;
}

// First-generation shared objects do not synchronise through a connection here.
void LegacyServerConnection::sharedObjectMessage(int32_t, const uint8_t*, size_t) {}

void LegacyServerConnection::connectionClosed() {}

void LegacyServerConnection::routeTaken(const std::string& ip, int32_t port, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    ScriptObject* info = runtime_.newPlainObject();
    const legacy::HeldValue held(runtime_.context(), LegacyRuntime::objectValue(info));
    info->setMemberByName("ip", runtime_.string(ip.c_str()));
    info->setMemberByName("port", runtime_.number(port));
    for (const auto& [name, value] : pairs)
        info->setMemberByName(name.c_str(), runtime_.string(value.c_str()));
    netConnection_->setMemberByName(kRouteInfo, LegacyRuntime::objectValue(info));
}

} // namespace player
