#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/SocketEngine.h"

#include <cstdint>
#include <memory>

namespace api {

// The native half of a script ServerSocket: one bound, then listening, socket of the player's
// socket engine, whose accepted connections arrive as "connect" events carrying a new Socket.
// Only application and runtime content makes one (SecurityError 3205). Binding twice, after
// close, or where the engine cannot bind, and listening or closing while not bound, throw IOError
// 2002; a port above 65535 RangeError 2003; an address that is not numeric ArgumentError 2004; a
// negative backlog RangeError 2006.
class ServerSocketObject : public EventDispatcherObject, private net::ListeningClient {
public:
    ServerSocketObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ServerSocketObject() override;

    void internalBind(uint32_t localPort, vm::String* localAddress);
    void internalListen(int32_t backlog);
    // The script's own close: no "close" event follows.
    void internalClose();
    bool internalBound() const { return socket_ != nullptr; }
    bool internalListening() const { return listening_; }
    vm::String* get_localAddress();
    int32_t get_localPort();

private:
    // Error ids.
    static constexpr int32_t kInvalidSocket = 2002;
    static constexpr int32_t kInvalidPort = 2003;
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kOutOfBounds = 2006;

    void accepted(std::unique_ptr<net::SocketConnection> connection) override;

    std::unique_ptr<net::ListeningSocket> socket_;
    bool listening_ = false;
    // A closed server socket stays closed.
    bool closed_ = false;
};

} // namespace api
