// The socket classes in script: Socket arms a time-out timer around its native connect and
// raises the prepared "securityError" when the timer wins; SecureSocket maps the native handshake
// result to a certificate status; XMLSocket frames messages with a zero byte over a Socket.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureSocketsBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/net/ServerSocketObject.h"
#include "api/natives/net/SocketObject.h"
#include "api/natives/system/TimerObject.h"
#include "net/ZeroByteFraming.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include "player/core/script/PlayerToplevel.h"

#include <cstring>
#include <iterator>

namespace api::playerApiFixtureSockets {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr uint32_t kDefaultTimeoutMs = 20000;
constexpr uint32_t kMinTimeoutMs = 250;
// A message longer than this closes the socket: the sender is not framing its messages.
constexpr uint32_t kMaxMessageBytes = 16u << 20;
constexpr int32_t kSocketError = 2031;

vm::Atom str(vm::MethodEnv* env, const char* text)
{
    return env->core()->internConstantString(text)->toAtom();
}

vm::VMObject* timerOf(vm::VMObject* socket)
{
    return ScriptCalls::objectOf(ScriptCalls::slot(socket, "_timeoutTimer"));
}

SocketObject* internalSocketOf(vm::VMObject* xmlSocket, vm::MethodEnv* env)
{
    vm::VMObject* socket = ScriptCalls::objectOf(ScriptCalls::slot(xmlSocket, "_internalSocket"));
    if (!socket)
        env->toplevel()->throwTypeError(1009);
    return static_cast<SocketObject*>(socket);
}

vm::ByteArray& receiveBufferOf(vm::VMObject* xmlSocket, vm::MethodEnv* env)
{
    vm::ByteArrayObject* buffer = vm::ByteArrayObject::fromAtom(ScriptCalls::slot(xmlSocket, "_rcvBuffer"));
    if (!buffer)
        env->toplevel()->throwTypeError(1009);
    return buffer->bytes();
}

// The receiver's own dispatchEvent, so that an override sees the event.
void redispatch(vm::VMObject* dispatcher, vm::VMObject* event, vm::MethodEnv* env)
{
    ScriptCalls::callMethod(env, dispatcher, "dispatchEvent", {event ? event->toAtom() : vm::kNullObjectAtom});
}

} // namespace

// --- Socket ---

vm::Atom Bodies::Socket_construct(vm::VMObject* self, vm::String* host, int32_t port, vm::MethodEnv* env)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    Socket__init(self, env);
    if (host)
        Socket_connect(self, host, port, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Socket__init(vm::VMObject* self, vm::MethodEnv* env)
{
    if (timerOf(self))
        return vm::kUndefinedAtom;
    vm::VMCore* core = env->core();
    ScriptCalls::setSlot(self, "_timeout", core->uintToAtom(kDefaultTimeoutMs));
    vm::VMObject* timer = ScriptCalls::construct(env, ClassId::Timer, {core->uintToAtom(kDefaultTimeoutMs), core->intToAtom(0)});
    ScriptCalls::setSlot(self, "_timeoutTimer", timer->toAtom());
    static_cast<EventDispatcherObject*>(timer)->addEventListener(core->internConstantString("timer"),
                                                                 ScriptCalls::boundMethod(self, "onTimeout", env), false, 0, false);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Socket_connect(vm::VMObject* self, vm::String* host, int32_t port, vm::MethodEnv* env)
{
    Socket__init(self, env);
    auto* socket = static_cast<SocketObject*>(self);
    vm::String* message = socket->internalGetSecurityErrorMessage(host, port);
    vm::VMObject* event = ScriptCalls::construct(env, ClassId::SecurityErrorEvent,
                                                 {str(env, "securityError"), vm::kFalseAtom, vm::kFalseAtom, message->toAtom(),
                                                  env->core()->intToAtom(0)});
    ScriptCalls::setSlot(self, "_timeoutEvent", event->toAtom());
    vm::VMObject* timer = timerOf(self);
    ScriptCalls::callMethod(env, timer, "reset", {});
    ScriptCalls::setProperty(env, timer, "delay", ScriptCalls::slot(self, "_timeout"));
    ScriptCalls::callMethod(env, timer, "start", {});
    // A connect refused at once (the URL policy) leaves no time-out behind to report it again.
    vm::VMCore* core = env->core();
    vm::Atom refusal = vm::kUndefinedAtom;
    {
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            socket->internalConnect(host, port);
            frame.leave();
            return vm::kUndefinedAtom;
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            refusal = core->currentException->value;
        }
    }
    static_cast<TimerObject*>(timer)->stop();
    core->throwAtom(refusal);
}

vm::Atom Bodies::Socket_close(vm::VMObject* self, vm::MethodEnv* env)
{
    Socket__init(self, env);
    vm::VMObject* timer = timerOf(self);
    ScriptCalls::callMethod(env, timer, "stop", {});
    ScriptCalls::callMethod(env, timer, "reset", {});
    static_cast<SocketObject*>(self)->internalClose();
    return vm::kUndefinedAtom;
}

uint32_t Bodies::Socket_get_timeout(vm::VMObject* self, vm::MethodEnv* env)
{
    return uint32_t(env->core()->atomToInt32(ScriptCalls::slot(self, "_timeout")));
}

vm::Atom Bodies::Socket_set_timeout(vm::VMObject* self, uint32_t value, vm::MethodEnv* env)
{
    ScriptCalls::setSlot(self, "_timeout", env->core()->uintToAtom(value < kMinTimeoutMs ? kMinTimeoutMs : value));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Socket_onTimeout(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    if (vm::VMObject* timer = timerOf(self))
        static_cast<TimerObject*>(timer)->stop();
    auto* socket = static_cast<SocketObject*>(self);
    if (socket->wasCalledByAppContent(env->core()->internConstantString("tarnyx2.0"))) {
        socket->internalOnError();
        return vm::kUndefinedAtom;
    }
    if (!socket->didFailureOccur() && socket->get_connected())
        return vm::kUndefinedAtom;
    // The attempt ends before script hears of it, so a listener that reconnects starts afresh.
    socket->abandonConnection();
    redispatch(self, ScriptCalls::objectOf(ScriptCalls::slot(self, "_timeoutEvent")), env);
    return vm::kUndefinedAtom;
}

// --- SecureSocket ---

vm::Atom Bodies::SecureSocket_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    return Socket_construct(self, nullptr, 0, env);
}

vm::Atom Bodies::SecureSocket_connect(vm::VMObject* self, vm::String* host, int32_t port, vm::MethodEnv* env)
{
    return Socket_connect(self, host, port, env);
}

vm::String* Bodies::SecureSocket_get_serverCertificateStatus(vm::VMObject* self, vm::MethodEnv* env)
{
    auto* socket = static_cast<SocketObject*>(self);
    if (!socket->getConnectionResultSet())
        return env->core()->internConstantString("unknown");
    return SecureSocket_connectionResultToCertStatus(self, socket->getConnectionResult(), env);
}

vm::String* Bodies::SecureSocket_connectionResultToCertStatus(vm::VMObject*, uint32_t result, vm::MethodEnv* env)
{
    static constexpr const char* kStatuses[] = {"trusted",   "invalid",          "invalid",          "invalid",
                                                "invalid",   "expired",          "principalMismatch", "untrustedSigners",
                                                "revoked",   "invalid",          "invalidChain",     "notYetValid",
                                                "invalid"};
    const char* status = result < std::size(kStatuses) ? kStatuses[result] : "invalid";
    return env->core()->internConstantString(status);
}

vm::Atom Bodies::skellan_net_CertificateStatus_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// --- XMLSocket ---

vm::Atom Bodies::XMLSocket_construct(vm::VMObject* self, vm::String* host, int32_t port, vm::MethodEnv* env)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    vm::VMCore* core = env->core();
    auto* arrays = static_cast<vm::ByteArrayClass*>(env->toplevel()->getClass(vm::kClassByteArray));
    ScriptCalls::setSlot(self, "_rcvBuffer", arrays->newByteArray()->toAtom());
    ScriptCalls::setSlot(self, "_bytesInPacket", core->uintToAtom(0));
    vm::VMObject* socket = ScriptCalls::construct(env, ClassId::Socket, {ScriptCalls::stringOrNull(host), core->intToAtom(port)});
    ScriptCalls::setSlot(self, "_internalSocket", socket->toAtom());
    auto* dispatcher = static_cast<EventDispatcherObject*>(socket);
    for (const char* type : {"close", "connect", "ioError", "securityError"})
        dispatcher->addEventListener(core->internConstantString(type), ScriptCalls::boundMethod(self, "reflectEvent", env), false,
                                     0, false);
    dispatcher->addEventListener(core->internConstantString("socketData"), ScriptCalls::boundMethod(self, "scanAndSendEvent", env),
                                 false, 0, false);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLSocket_connect(vm::VMObject* self, vm::String* host, int32_t port, vm::MethodEnv* env)
{
    ScriptCalls::callMethod(env, internalSocketOf(self, env), "connect",
                            {ScriptCalls::stringOrNull(host), env->core()->intToAtom(port)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLSocket_close(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptCalls::callMethod(env, internalSocketOf(self, env), "close", {});
    return vm::kUndefinedAtom;
}

int32_t Bodies::XMLSocket_get_connected(vm::VMObject* self, vm::MethodEnv* env)
{
    return internalSocketOf(self, env)->get_connected();
}

int32_t Bodies::XMLSocket_get_timeout(vm::VMObject* self, vm::MethodEnv* env)
{
    return int32_t(Socket_get_timeout(internalSocketOf(self, env), env));
}

vm::Atom Bodies::XMLSocket_set_timeout(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    return Socket_set_timeout(internalSocketOf(self, env), uint32_t(value), env);
}

vm::Atom Bodies::XMLSocket_send(vm::VMObject* self, vm::Atom value, vm::MethodEnv* env)
{
    vm::Toplevel* toplevel = env->toplevel();
    if (vm::atomIsNull(value))
        toplevel->throwTypeError(1009);
    if (value == vm::kUndefinedAtom)
        toplevel->throwTypeError(1010);
    vm::VMObject* object = ScriptCalls::objectOf(value);
    const bool isXml = object && object->vtable()->traits() == toplevel->getClass(vm::kClassXML)->instanceVTable()->traits();
    const vm::Atom text = isXml ? ScriptCalls::callMethod(env, object, "toXMLString", {}) : value;
    SocketObject* socket = internalSocketOf(self, env);
    socket->writeUTFBytes(env->core()->atomToString(text));
    socket->writeByte(0);
    socket->flush();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLSocket_reflectEvent(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    redispatch(self, event, env);
    return vm::kUndefinedAtom;
}

// Every zero byte ends a message: each complete message becomes a "data" event, in arrival
// order; the bytes of an unfinished one wait for the next packet at the buffer's start.
vm::Atom Bodies::XMLSocket_scanAndSendEvent(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::VMCore* core = env->core();
    vm::ByteArrayObject* bufferObject = vm::ByteArrayObject::fromAtom(ScriptCalls::slot(self, "_rcvBuffer"));
    vm::ByteArray& buffer = receiveBufferOf(self, env);
    SocketObject* socket = internalSocketOf(self, env);
    const uint32_t pending = buffer.length();
    if (socket->get_bytesAvailable() > 0)
        socket->readBytes(bufferObject, pending, 0);
    const net::ZeroByteFraming::Scan scan = net::ZeroByteFraming::scan(buffer.data(), pending, buffer.length() - pending);
    ScriptCalls::setSlot(self, "_bytesInPacket", core->uintToAtom(scan.pendingLength));
    for (const net::ZeroByteFraming::Message& message : scan.messages) {
        buffer.setPosition(message.start);
        vm::String* text = bufferObject->readUTFBytes(message.length);
        vm::VMObject* event = ScriptCalls::construct(env, ClassId::DataEvent,
                                                     {str(env, "data"), vm::kFalseAtom, vm::kFalseAtom, text->toAtom()});
        redispatch(self, event, env);
    }
    if (scan.pendingLength > kMaxMessageBytes) {
        buffer.setLength(0);
        buffer.setPosition(0);
        ScriptCalls::setSlot(self, "_bytesInPacket", core->uintToAtom(0));
        socket->abandonConnection();
        socket->dispatchIOErrorEvent(core->internConstantString("ioError"), false, false, kSocketError, nullptr);
        return vm::kUndefinedAtom;
    }
    if (scan.pendingLength != 0 && scan.pendingStart != 0) {
        uint8_t* data = buffer.writableData();
        std::memmove(data, data + scan.pendingStart, scan.pendingLength);
    }
    buffer.setLength(scan.pendingLength);
    buffer.setPosition(scan.pendingLength);
    return vm::kUndefinedAtom;
}

// --- ServerSocket ---

vm::Atom Bodies::ServerSocket_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

// --- DatagramSocket ---

vm::Atom Bodies::DatagramSocket_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Sockets_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Socket, {object, dispatcher});
    vm::ClassClosure* socket = toplevel->playerClass(ClassId::Socket);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SecureSocket, {object, dispatcher, socket});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::skellan_net_CertificateStatus, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::XMLSocket, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::ServerSocket, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::DatagramSocket, {object, dispatcher});
    vm::ClassClosure* event = toplevel->playerClass(ClassId::Event);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::DatagramSocketDataEvent, {object, event});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureSockets
