#include "api/natives/net/NetConnectionObject.h"

#include "net/NetConnectionUrl.h"
#include "api/natives/net/NetStatusEvents.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/storage/SharedObjectConnectionLink.h"
#include "api/natives/system/ResponderObject.h"
#include "api/natives/system/SkellanNetScript.h"

#include "display/ScriptPlayer.h"
#include "net/ReservedHandlers.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/AtomList.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <vector>

namespace api {

NetConnectionObject::NetConnectionObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

NetConnectionObject::~NetConnectionObject()
{
    sharedObjects_.reset();
    peer_.reset();
    gc::RCObject::clearSlot(&client_);
    gc::RCObject::clearSlot(&unconnectedPeerStreams_);
    gc::RCObject::clearSlot(&pendingResponders_);
}

void NetConnectionObject::construct(uint32_t defaultObjectEncoding)
{
    objectEncoding_ = defaultObjectEncoding;
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    gc::GC::writeBarrierRC(collector(), this, &unconnectedPeerStreams_, arrays->newArray());
    gc::GC::writeBarrierRC(collector(), this, &pendingResponders_, arrays->newArray());
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    if (net::ConnectionEngine* engine = services ? services->connectionEngine() : nullptr)
        peer_ = engine->createPeer(*this);
}

net::ConnectionPeer* NetConnectionObject::requirePeer()
{
    if (!peer_)
        toplevel()->throwError(vm::kClassError, kInvalidConnection);
    return peer_.get();
}

void NetConnectionObject::connect(vm::String* command, vm::Atom* rest, int32_t restCount)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    vm::VMCore* core = this->core();
    std::string url;
    if (command) {
        const std::string given = NetText::utf8Of(command);
        // A function URL is refused before anything else looks at it.
        if (net::NetConnectionUrl::isFunctionUrl(given))
            toplevel->throwError(vm::kClassSecurityError, kFunctionUrl, command);
        player::PlayerSystemServices* services = toplevel->systemServices();
        const std::string contentUrl = services ? services->contextUrl(toplevel->currentSecurityContext()) : std::string();
        const std::optional<std::string> normalised = net::NetConnectionUrl::normalise(given, contentUrl);
        if (!normalised && !net::NetConnectionUrl::isBarePeerToPeer(given))
            toplevel->throwArgumentError(kInvalidParameter);
        url = normalised ? *normalised : given;
        if (!SkellanNetScript::checkLoadPolicy(this, "NetConnection.connect", url, true))
            return;
    }
    // The route of an earlier connection is gone with it.
    if (isDynamic())
        deleteAtomProperty(core->internStringLatin1("qladInfo")->toAtom());
    net::ConnectionPeer* peer = requirePeer();
    const net::ConnectionPeer::ConnectAnswer answer = peer->connect(command ? &url : nullptr, rest, restCount);
    if (answer == net::ConnectionPeer::ConnectAnswer::kInsideStatusDispatch)
        toplevel->throwError(vm::kClassIOError, kConnectInsideStatus);
    if (answer == net::ConnectionPeer::ConnectAnswer::kRefused)
        toplevel->throwError(vm::kClassIOError, kConnectFailed, command ? NetText::stringOf(core, url) : core->internStringLatin1("null"));
}

bool NetConnectionObject::get_connected()
{
    return requirePeer()->isConnected();
}

vm::String* NetConnectionObject::get_uri()
{
    const std::optional<std::string> uri = requirePeer()->uri();
    return uri ? NetText::stringOf(core(), *uri) : nullptr;
}

vm::Atom NetConnectionObject::get_client()
{
    return client_ ? client_->toAtom() : toAtom();
}

void NetConnectionObject::set_client(vm::Atom client)
{
    vm::VMObject* object = ScriptCalls::objectOf(client);
    if (!object)
        toplevel()->throwTypeError(kInvalidParameter);
    gc::GC::writeBarrierRC(collector(), this, &client_, object == this ? nullptr : object);
}

void NetConnectionObject::set_objectEncoding(uint32_t encoding)
{
    vm::VMCore* core = this->core();
    if (encoding != 0 && encoding != 3)
        toplevel()->throwArgumentError(kNotAcceptedValue, core->internStringLatin1("objectEncoding"));
    if (peer_ && peer_->isConnected())
        toplevel()->throwError(vm::kClassReferenceError, kReadOnlyWhileConnected, core->internStringLatin1("objectEncoding"),
                               core->internStringLatin1("skellan.net.NetConnection"));
    objectEncoding_ = encoding;
}

vm::String* NetConnectionObject::get_proxyType()
{
    const std::optional<std::string> type = requirePeer()->proxyType();
    return NetText::stringOf(core(), type ? *type : "none");
}

void NetConnectionObject::set_proxyType(vm::String* type)
{
    if (!type)
        toplevel()->throwTypeError(kNullParameter, core()->internStringLatin1("proxyType"));
    requirePeer()->setProxyType(NetText::utf8Of(type));
}

// A connection without a peer is never connected, so the missing peer reads as not connected.
net::ConnectionPeer::QueryAnswer NetConnectionObject::query(int32_t number)
{
    if (!peer_ || !peer_->isConnected())
        toplevel()->throwArgumentError(kNotConnected);
    return peer_->query(number);
}

vm::String* NetConnectionObject::queryText(int32_t number)
{
    const net::ConnectionPeer::QueryAnswer answer = query(number);
    return NetText::stringOf(core(), answer.isNull ? "null" : answer.text);
}

vm::String* NetConnectionObject::get_connectedProxyType()
{
    return queryText(kConnectedProxyType);
}

bool NetConnectionObject::get_usingTLS()
{
    return query(kUsingTLS).truth;
}

vm::String* NetConnectionObject::get_protocol()
{
    return queryText(kProtocol);
}

vm::String* NetConnectionObject::get_nearID()
{
    return queryText(kNearID);
}

vm::String* NetConnectionObject::get_farID()
{
    return queryText(kFarID);
}

vm::String* NetConnectionObject::get_nearNonce()
{
    return queryText(kNearNonce);
}

vm::String* NetConnectionObject::get_farNonce()
{
    return queryText(kFarNonce);
}

vm::ArrayObject* NetConnectionObject::unconnectedPeerStreams()
{
    return unconnectedPeerStreams_;
}

vm::VMObject* NetConnectionObject::get_unconnectedPeerStreams()
{
    if (!peer_ || !peer_->isConnected())
        toplevel()->throwArgumentError(kNotConnected);
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* streams = arrays->newArray();
    const uint32_t count = unconnectedPeerStreams_->getLength();
    for (uint32_t i = 0; i < count; ++i) {
        const vm::Atom stream = unconnectedPeerStreams_->getUintProperty(i);
        if (!vm::atomIsNullOrUndefined(stream))
            streams->push(&stream, 1);
    }
    return streams;
}

uint32_t NetConnectionObject::get_maxPeerConnections()
{
    const std::optional<int32_t> count = requirePeer()->maxPeerConnections();
    return uint32_t(count ? *count : kDefaultMaxPeerConnections);
}

void NetConnectionObject::set_maxPeerConnections(uint32_t count)
{
    requirePeer()->setMaxPeerConnections(int32_t(count));
}

vm::Atom NetConnectionObject::invoke(uint32_t index, vm::Atom* rest, int32_t restCount)
{
    return runCommand(index, rest, restCount);
}

vm::Atom NetConnectionObject::invokeWithArgsArray(uint32_t index, vm::VMObject* arguments)
{
    vm::AtomList values(collector());
    ScriptCalls::appendArrayValues(arguments, values);
    return runCommand(index, ScriptCalls::atomsOf(values), int32_t(values.length()));
}

// Without a peer every command answers undefined and does nothing.
vm::Atom NetConnectionObject::runCommand(uint32_t index, const vm::Atom* arguments, int32_t count)
{
    if (!peer_)
        return vm::kUndefinedAtom;
    if (index == kCall && count >= 2 && ScriptCalls::objectOf(arguments[1]))
        keepResponder(arguments[1]);
    return peer_->command(int32_t(index), arguments, count);
}

void NetConnectionObject::keepResponder(vm::Atom responder)
{
    pendingResponders_->push(&responder, 1);
}

bool NetConnectionObject::releaseResponder(vm::Atom responder)
{
    const uint32_t count = pendingResponders_->getLength();
    for (uint32_t i = 0; i < count; ++i) {
        if (pendingResponders_->getUintProperty(i) != responder)
            continue;
        for (uint32_t j = i + 1; j < count; ++j)
            pendingResponders_->setUintProperty(j - 1, pendingResponders_->getUintProperty(j));
        pendingResponders_->setLength(count - 1);
        return true;
    }
    return false;
}

SharedObjectConnectionLink& NetConnectionObject::sharedObjectLink(storage::SharedObjectList& list,
                                                                  const storage::SharedObjectOrigin& origin)
{
    if (!sharedObjects_)
        sharedObjects_ = std::make_unique<SharedObjectConnectionLink>(*this, list, origin);
    return *sharedObjects_;
}

void NetConnectionObject::sharedObjectMessage(int32_t type, const uint8_t* bytes, size_t count)
{
    if (sharedObjects_)
        sharedObjects_->receive(type, bytes, count);
}

// Only an object of a dynamic subclass can carry the route, as it carries the discovery settings.
void NetConnectionObject::routeTaken(const std::string& ip, int32_t port, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    if (!isDynamic())
        return;
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* vmCore = core();
    vm::VMObject* info = toplevel->objectClass()->newPlainInstance();
    toplevel->setPublicProperty(info->toAtom(), vmCore->internStringLatin1("ip"), NetText::stringOf(vmCore, ip)->toAtom());
    toplevel->setPublicProperty(info->toAtom(), vmCore->internStringLatin1("port"), vmCore->intToAtom(port));
    for (const auto& [name, value] : pairs)
        toplevel->setPublicProperty(info->toAtom(), NetText::stringOf(vmCore, name), NetText::stringOf(vmCore, value)->toAtom());
    setAtomProperty(vmCore->internStringLatin1("qladInfo")->toAtom(), info->toAtom());
}

void NetConnectionObject::connectionClosed()
{
    if (sharedObjects_)
        sharedObjects_->disconnectAll();
}

net::ConnectionScript NetConnectionObject::connectionScript()
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    display::ScriptPlayer* movie = toplevel->currentMovie();
    net::ConnectionScript script {toplevel, objectEncoding_, services ? services->contextUrl(toplevel->currentSecurityContext()) : std::string(),
                                  movie ? movie->swfVersion() : 0, movie};
    // A subclass declared dynamic may carry the proxy discovery settings as plain properties.
    if (isDynamic()) {
        vm::VMCore* vmCore = core();
        const auto property = [&](const char* name) { return getAtomProperty(vmCore->internStringLatin1(name)->toAtom()); };
        const auto number = [&](const char* name, int32_t& into) {
            const vm::Atom value = property(name);
            if (vm::atomKind(value) == vm::kIntegerTag || vm::atomKind(value) == vm::kDoubleTag)
                into = int32_t(vmCore->atomToNumber(value));
        };
        number("qladZone", script.discoveryZone);
        number("qladPort", script.discoveryPort);
        number("qladWait", script.discoveryWaitMs);
        const vm::Atom only = property("qladOnly");
        script.discoveryOnly = !vm::atomIsNullOrUndefined(only) && vmCore->atomToBoolean(only);
        const vm::Atom contentType = property("contentType");
        if (vm::atomKind(contentType) == vm::kStringTag && contentType != vm::kNullStringAtom)
            script.contentType = NetText::utf8Of(vmCore->atomToString(contentType));
    }
    return script;
}

void NetConnectionObject::status(const std::string& code, const std::string& level, const std::string& description)
{
    NetStatusEvents::dispatch(this, NetStatusEvents::info(this, code, level, description));
}

void NetConnectionObject::statusInfo(vm::Atom info)
{
    if (vm::VMObject* object = ScriptCalls::objectOf(info))
        NetStatusEvents::dispatch(this, object);
}

// Only a client script set explicitly hears the server, only by a plain name (no path reaches
// another object), and never by the name of a stream or connection method: a server cannot close,
// send or call through it. Without a client the server reaches nothing of the connection.
bool NetConnectionObject::serverCall(const std::string& name, const vm::Atom* arguments, int32_t count, vm::Atom& result)
{
    result = vm::kUndefinedAtom;
    if (!client_ || name.find('/') != std::string::npos || net::isReservedHandler(name))
        return false;
    return ScriptCalls::callHandler(this, client_, name, arguments, count, &result);
}

bool NetConnectionObject::responderHandles(vm::Atom responder, bool isStatus)
{
    auto* holder = static_cast<ResponderObject*>(ScriptCalls::objectOf(responder));
    return holder && (isStatus ? holder->statusFunction() : holder->resultFunction());
}

bool NetConnectionObject::respond(vm::Atom responder, bool isStatus, vm::Atom value)
{
    if (!releaseResponder(responder))
        return false;
    auto* holder = static_cast<ResponderObject*>(ScriptCalls::objectOf(responder));
    vm::VMObject* handler = isStatus ? holder->statusFunction() : holder->resultFunction();
    return handler && !ResponderObject::invoke(holder, handler, value);
}

} // namespace api
