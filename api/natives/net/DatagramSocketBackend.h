#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace player {
class CorePlayer;
}

namespace vm {
class ByteArrayObject;
class String;
}

namespace api {

class DatagramSocketObject;
class PlatformUDPSocket;

// The state and the argument checks of one DatagramSocket, made by the player's platform factory.
// It owns the socket's link: a socket that goes away for another reason than close is told to it,
// and it then owes its owner one "close" event. Main thread only.
class DatagramSocketBackend {
public:
    // Without an owner only isSupported may be asked.
    explicit DatagramSocketBackend(DatagramSocketObject* owner) : owner_(owner) {}
    virtual ~DatagramSocketBackend();

    void bind(int32_t localPort, vm::String* localAddress);
    void connect(vm::String* remoteAddress, int32_t remotePort);
    void receive();
    void close();
    void send(vm::ByteArrayObject* bytes, uint32_t offset, uint32_t length, vm::String* address, int32_t port);
    bool connected() const { return connected_; }
    bool bound() const { return bound_; }
    // Empty without a socket.
    std::string localAddress() const;
    std::string remoteAddress() const;
    int32_t localPort() const;
    int32_t remotePort() const;
    bool hasSocket() const { return socket_ != nullptr; }
    virtual bool isSupported(player::CorePlayer& player) const;
    // Withdraws the socket: its receiving stops and its descriptor closes. No event follows.
    void shutDown();

    // From the socket.
    void socketWentAway();
    void deliverDatagram(const uint8_t* bytes, size_t length, const std::string& source, int32_t sourcePort,
                         const std::string& destination, int32_t destinationPort);
    void deliverError(int32_t errorId);

private:
    // Binds to port 0 on the wildcard address of the family (AF_INET or AF_INET6).
    void bindWildcard(int family);
    void bindText(int32_t localPort, const std::string& address);
    [[noreturn]] void raise(int32_t classId, int32_t errorId);

    DatagramSocketObject* owner_;
    PlatformUDPSocket* socket_ = nullptr;
    bool connected_ = false;
    bool bound_ = false;
    bool closed_ = false;
    bool closeEventPending_ = true;
};

} // namespace api
