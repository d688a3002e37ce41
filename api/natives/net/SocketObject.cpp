#include "api/natives/net/SocketObject.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/PolicyChecks.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/system/SkellanNetScript.h"
#include "api/natives/system/TimerObject.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <cstring>

namespace api {

SocketObject::SocketObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

SocketObject::~SocketObject()
{
    if (policyToken_)
        *policyToken_ = false;
    connection_.reset();
    gc::RCObject::clearSlot(&input_);
    gc::RCObject::clearSlot(&output_);
}

void SocketObject::internalConnect(vm::String* host, int32_t port)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    const std::string hostText = NetText::utf8Of(host);
    const bool secure = isInstanceOfClassNamed(this, "skellan.net.SecureSocket");
    const std::string target = std::string(secure ? "securesocket://" : "xmlsocket://") + hostText + ":" + std::to_string(port);
    if (!SkellanNetScript::checkLoadPolicy(this, secure ? "SecureSocket.connect" : "Socket.connect", target, true))
        return;
    dropConnection();
    player::PlayerSystemServices* services = toplevel->systemServices();
    net::SocketEngine* engine = services ? services->socketEngine() : nullptr;
    if (!engine)
        toplevel->throwError(vm::kClassIOError, kInvalidSocket);
    host_ = hostText;
    port_ = port;
    failureOccurred_ = false;
    for (vm::ByteArrayObject* buffer : {ensureBuffer(&input_), ensureBuffer(&output_)}) {
        buffer->bytes().setLength(0);
        buffer->bytes().setPosition(0);
    }
    // Content that needs the host's socket policy connects once the policy grants it.
    const std::string policyTarget = std::string(secure ? "tlssocket://" : "xmlsocket://") + hostText + ":" + std::to_string(port);
    auto token = std::make_shared<bool>(true);
    policyToken_ = token;
    const std::string caller = services->contextUrl(toplevel->currentSecurityContext());
    auto answer = [this, token, engine, hostText, port, secure, caller](bool allowed) {
        if (!*token)
            return;
        policyToken_.reset();
        if (allowed) {
            connection_ = engine->connect(hostText, port, secure, *this);
            return;
        }
        stopTimeoutTimer();
        player::PlayerQvmCore* core = playerCore();
        vm::String* arguments[2] = {NetText::stringOf(core, caller), NetText::stringOf(core, hostText + ":" + std::to_string(port))};
        dispatchSecurityErrorEvent(kSandboxViolation, arguments, 2);
    };
    if (!startPolicyCheck(*services, toplevel->currentSecurityContext(), policyTarget, {}, answer)) {
        policyToken_.reset();
        connection_ = engine->connect(hostText, port, secure, *this);
    }
}

void SocketObject::internalClose()
{
    if (!connection_ && !policyToken_)
        toplevel()->throwError(vm::kClassIOError, kInvalidSocket);
    dropConnection();
}

void SocketObject::attachAccepted(std::unique_ptr<net::SocketConnection> connection)
{
    dropConnection();
    connection_ = std::move(connection);
    host_ = connection_->remoteAddress();
    port_ = connection_->remotePort();
    failureOccurred_ = false;
    ensureBuffer(&input_);
    ensureBuffer(&output_);
    connected_ = true;
    connection_->attach(*this);
}

void SocketObject::abandonConnection()
{
    dropConnection();
}

void SocketObject::dropConnection()
{
    if (policyToken_)
        *policyToken_ = false;
    policyToken_.reset();
    connection_.reset();
    connected_ = false;
}

vm::String* SocketObject::internalGetSecurityErrorMessage(vm::String* host, int32_t port)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    player::PlayerQvmCore* core = playerCore();
    const std::string caller = services ? services->contextUrl(toplevel->currentSecurityContext()) : std::string();
    const std::string target = NetText::utf8Of(host) + ":" + std::to_string(port);
    vm::String* arguments[2] = {NetText::stringOf(core, caller), NetText::stringOf(core, target)};
    return core->formatPlayerError(kSandboxViolation, arguments, 2);
}

// The native error path of application content: the attempt ends as an I/O failure.
void SocketObject::internalOnError()
{
    dropConnection();
    failureOccurred_ = true;
    dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, kSocketError, nullptr);
}

bool SocketObject::wasCalledByAppContent(vm::String*)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    return services && services->sandboxType(toplevel->currentSecurityContext()) == player::PlayerSystemServices::kApplication;
}

vm::ByteArrayObject* SocketObject::ensureBuffer(vm::ByteArrayObject** slot)
{
    if (!*slot) {
        auto* arrays = static_cast<vm::ByteArrayClass*>(toplevel()->getClass(vm::kClassByteArray));
        vm::ByteArrayObject* created = arrays->newByteArray();
        // Both halves share the stream's byte order and encoding.
        if (vm::ByteArrayObject* other = slot == &input_ ? output_ : input_) {
            created->set_endian(other->get_endian());
            created->set_objectEncoding(other->get_objectEncoding());
        }
        gc::GC::writeBarrierRC(collector(), this, slot, created);
    }
    return *slot;
}

vm::ByteArrayObject* SocketObject::input()
{
    if (!connected_)
        toplevel()->throwError(vm::kClassIOError, kInvalidSocket);
    return ensureBuffer(&input_);
}

vm::ByteArrayObject* SocketObject::output()
{
    if (!connected_)
        toplevel()->throwError(vm::kClassIOError, kInvalidSocket);
    return ensureBuffer(&output_);
}

uint32_t SocketObject::get_bytesAvailable()
{
    return input_ ? input_->get_bytesAvailable() : 0;
}

uint32_t SocketObject::get_bytesPending()
{
    return output_ ? output_->get_length() : 0;
}

void SocketObject::flush()
{
    vm::ByteArray& pending = output()->bytes();
    if (pending.length() > 0)
        connection_->send(pending.data(), pending.length());
    pending.setLength(0);
    pending.setPosition(0);
}

uint32_t SocketObject::get_objectEncoding()
{
    return ensureBuffer(&input_)->get_objectEncoding();
}

void SocketObject::set_objectEncoding(uint32_t encoding)
{
    ensureBuffer(&input_)->set_objectEncoding(encoding);
    ensureBuffer(&output_)->set_objectEncoding(encoding);
}

vm::String* SocketObject::get_endian()
{
    return ensureBuffer(&input_)->get_endian();
}

void SocketObject::set_endian(vm::String* name)
{
    ensureBuffer(&input_)->set_endian(name);
    ensureBuffer(&output_)->set_endian(name);
}

vm::String* SocketObject::get_localAddress()
{
    return connection_ && connected_ ? NetText::stringOf(core(), connection_->localAddress()) : nullptr;
}

int32_t SocketObject::get_localPort()
{
    return connection_ && connected_ ? connection_->localPort() : 0;
}

vm::String* SocketObject::get_remoteAddress()
{
    return connected_ ? NetText::stringOf(core(), host_) : nullptr;
}

int32_t SocketObject::get_remotePort()
{
    return connected_ ? port_ : 0;
}

void SocketObject::readBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length)
{
    input()->readBytes(bytes, offset, length);
}

int32_t SocketObject::readBoolean()
{
    return input()->readBoolean();
}

int32_t SocketObject::readByte()
{
    return input()->readByte();
}

uint32_t SocketObject::readUnsignedByte()
{
    return input()->readUnsignedByte();
}

int32_t SocketObject::readShort()
{
    return input()->readShort();
}

uint32_t SocketObject::readUnsignedShort()
{
    return input()->readUnsignedShort();
}

int32_t SocketObject::readInt()
{
    return input()->readInt();
}

uint32_t SocketObject::readUnsignedInt()
{
    return input()->readUnsignedInt();
}

double SocketObject::readFloat()
{
    return input()->readFloat();
}

double SocketObject::readDouble()
{
    return input()->readDouble();
}

vm::String* SocketObject::readMultiByte(uint32_t length, vm::String* charSet)
{
    return input()->readMultiByte(length, charSet);
}

vm::String* SocketObject::readUTF()
{
    return input()->readUTF();
}

vm::String* SocketObject::readUTFBytes(uint32_t length)
{
    return input()->readUTFBytes(length);
}

vm::Atom SocketObject::readObject()
{
    return input()->readObject();
}

void SocketObject::writeBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length)
{
    output()->writeBytes(bytes, offset, length);
}

void SocketObject::writeBoolean(int32_t value)
{
    output()->writeBoolean(value);
}

void SocketObject::writeByte(int32_t value)
{
    output()->writeByte(value);
}

void SocketObject::writeShort(int32_t value)
{
    output()->writeShort(value);
}

void SocketObject::writeInt(int32_t value)
{
    output()->writeInt(value);
}

void SocketObject::writeUnsignedInt(uint32_t value)
{
    output()->writeUnsignedInt(value);
}

void SocketObject::writeFloat(double value)
{
    output()->writeFloat(value);
}

void SocketObject::writeDouble(double value)
{
    output()->writeDouble(value);
}

void SocketObject::writeMultiByte(vm::String* value, vm::String* charSet)
{
    output()->writeMultiByte(value, charSet);
}

void SocketObject::writeUTF(vm::String* value)
{
    output()->writeUTF(value);
}

void SocketObject::writeUTFBytes(vm::String* value)
{
    output()->writeUTFBytes(value);
}

void SocketObject::writeObject(vm::Atom value)
{
    output()->writeObject(value);
}

bool SocketObject::getConnectionResultSet()
{
    return connection_ && connection_->secureResult() != net::SocketConnection::kNoResultYet;
}

uint32_t SocketObject::getConnectionResult()
{
    return getConnectionResultSet() ? uint32_t(connection_->secureResult()) : 0;
}

void SocketObject::addBinaryChainBuildingCertificate(vm::VMObject* certificate, int32_t)
{
    constexpr int32_t kSharedBytesRefused = 3735;
    constexpr int32_t kInvalidParameter = 2004;
    auto* bytes = static_cast<vm::ByteArrayObject*>(certificate);
    toplevel()->throwArgumentError(bytes && bytes->bytes().isSharedStorage() ? kSharedBytesRefused : kInvalidParameter);
}

void SocketObject::stopTimeoutTimer()
{
    if (vm::VMObject* timer = ScriptCalls::objectOf(ScriptCalls::slot(this, "_timeoutTimer")))
        static_cast<TimerObject*>(timer)->stop();
}

void SocketObject::connected()
{
    connected_ = true;
    stopTimeoutTimer();
    dispatchSimpleEvent(core()->internStringLatin1("connect"), false, false);
}

void SocketObject::received(const uint8_t* bytes, size_t count)
{
    vm::ByteArray& array = ensureBuffer(&input_)->bytes();
    // Read bytes go: the buffer holds only what script has not read yet.
    const uint32_t unread = array.length() - array.position();
    if (array.position() > 0) {
        uint8_t* data = array.writableData();
        std::memmove(data, data + array.position(), unread);
        array.setLength(unread);
        array.setPosition(0);
    }
    array.setPosition(unread);
    array.write(bytes, uint32_t(count));
    array.setPosition(0);
    dispatchProgressEvent(core()->internStringLatin1("socketData"), false, false, count, 0);
}

void SocketObject::closed()
{
    dropConnection();
    dispatchSimpleEvent(core()->internStringLatin1("close"), false, false);
}

void SocketObject::failed()
{
    // The connection goes after the call: the engine is still inside this one.
    connected_ = false;
    failureOccurred_ = true;
    stopTimeoutTimer();
    vm::String* url = NetText::stringOf(core(), host_);
    dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, kSocketError, url);
}

} // namespace api
