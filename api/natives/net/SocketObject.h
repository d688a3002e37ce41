#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/SocketEngine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vm {
class ByteArrayObject;
}

namespace api {

// The native half of a script Socket (and SecureSocket): one connection through the player's
// socket engine, the bytes received and not yet read, the bytes written and not yet flushed, and
// the connection's events. Reads, writes and flush throw IOError 2002 while no connection is open.
class SocketObject : public EventDispatcherObject, private net::SocketClient {
public:
    SocketObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~SocketObject() override;

    // --- natives of Socket ---
    // Passes the host and port through the URL policy; an earlier connection closes first.
    void internalConnect(vm::String* host, int32_t port);
    void internalClose();
    vm::String* internalGetSecurityErrorMessage(vm::String* host, int32_t port);
    bool didFailureOccur() const { return failureOccurred_; }
    void internalOnError();
    bool wasCalledByAppContent(vm::String* versionLabel);

    uint32_t get_bytesAvailable();
    uint32_t get_bytesPending();
    bool get_connected() const { return connected_; }
    void flush();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t encoding);
    vm::String* get_endian();
    void set_endian(vm::String* name);
    vm::String* get_localAddress();
    int32_t get_localPort();
    vm::String* get_remoteAddress();
    int32_t get_remotePort();

    void readBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length);
    int32_t readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    vm::String* readMultiByte(uint32_t length, vm::String* charSet);
    vm::String* readUTF();
    vm::String* readUTFBytes(uint32_t length);
    vm::Atom readObject();
    void writeBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(int32_t value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(vm::String* value, vm::String* charSet);
    void writeUTF(vm::String* value);
    void writeUTFBytes(vm::String* value);
    void writeObject(vm::Atom value);

    // --- natives of SecureSocket ---
    bool getConnectionResultSet();
    uint32_t getConnectionResult();
    // No certificate reaches script on this platform.
    vm::VMObject* get_serverCertificate() { return nullptr; }
    // Refused always: ArgumentError 3735 for storage shared with another holder, else 2004.
    void addBinaryChainBuildingCertificate(vm::VMObject* certificate, int32_t trusted);

    // The connect time-out fired: the connection attempt ends without an event of its own, before
    // the time-out's "securityError" is dispatched.
    void abandonConnection();
    // Takes over a connection a server socket accepted: connected at once, with the peer's address.
    void attachAccepted(std::unique_ptr<net::SocketConnection> connection);

private:
    // Error ids.
    static constexpr int32_t kInvalidSocket = 2002;
    static constexpr int32_t kSocketError = 2031;
    static constexpr int32_t kSandboxViolation = 2048;

    void connected() override;
    void received(const uint8_t* bytes, size_t count) override;
    void closed() override;
    void failed() override;

    // The unread received bytes and the unflushed written bytes: IOError 2002 without a connection.
    vm::ByteArrayObject* input();
    vm::ByteArrayObject* output();
    vm::ByteArrayObject* ensureBuffer(vm::ByteArrayObject** slot);
    void stopTimeoutTimer();
    void dropConnection();

    std::unique_ptr<net::SocketConnection> connection_;
    // Set while the host's socket policy is awaited; cleared to drop the answer.
    std::shared_ptr<bool> policyToken_;
    vm::ByteArrayObject* input_ = nullptr;
    vm::ByteArrayObject* output_ = nullptr;
    std::string host_;
    int32_t port_ = 0;
    bool connected_ = false;
    bool failureOccurred_ = false;
};

} // namespace api
