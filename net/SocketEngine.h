#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace net {

// Hears one outgoing stream connection. Calls come on the player's thread, never inside
// SocketEngine::connect: connected at most once, received any number of times while connected,
// then at most one of closed or failed.
class SocketClient {
public:
    virtual ~SocketClient() = default;
    virtual void connected() = 0;
    virtual void received(const uint8_t* bytes, size_t count) = 0;
    // The peer closed the connection.
    virtual void closed() = 0;
    // The connection could not be made or broke (an I/O error).
    virtual void failed() = 0;
};

// An outgoing connection in flight or open; destroying it closes it and ends its calls, also
// from inside a call of its client.
class SocketConnection {
public:
    // The outcome of a secure connection's handshake, as the engine reports it.
    static constexpr int32_t kNoResultYet = -1;

    virtual ~SocketConnection() = default;
    virtual void send(const uint8_t* bytes, size_t count) = 0;
    virtual int32_t secureResult() const { return kNoResultYet; }
    virtual std::string localAddress() const { return std::string(); }
    virtual int32_t localPort() const { return 0; }
    virtual std::string remoteAddress() const { return std::string(); }
    virtual int32_t remotePort() const { return 0; }
    // An accepted connection is open but hears nothing until its client is attached.
    virtual void attach(SocketClient& client) = 0;
};

// Hears the connections a listening socket accepts, on the player's thread.
class ListeningClient {
public:
    virtual ~ListeningClient() = default;
    virtual void accepted(std::unique_ptr<SocketConnection> connection) = 0;
};

// A bound listening socket; destroying it closes it.
class ListeningSocket {
public:
    virtual ~ListeningSocket() = default;
    // A backlog of 0 listens with the system's usual 128.
    virtual bool listen(int32_t backlog, ListeningClient& client) = 0;
    virtual std::string localAddress() const = 0;
    virtual int32_t localPort() const = 0;
};

// The stream sockets of the script classes: the player supplies it. Hosts and ports have passed
// the player's URL policy before they reach the engine.
class SocketEngine {
public:
    virtual ~SocketEngine() = default;
    virtual std::unique_ptr<SocketConnection> connect(const std::string& host, int32_t port, bool secure,
                                                      SocketClient& client) = 0;
    enum class BindFailure { none, notNumeric, notBound };
    // Only numeric addresses bind; null with the reason otherwise.
    virtual std::unique_ptr<ListeningSocket> bind(const std::string& address, int32_t port, BindFailure* why) = 0;
};

} // namespace net
