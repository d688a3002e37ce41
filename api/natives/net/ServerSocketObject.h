#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/SocketEngine.h"

#include <cstdint>
#include <memory>

namespace api {

// The native half of a script ServerSocket: one bound, then listening, socket of the player's
// socket engine. Only application and runtime content makes one (SecurityError 3205). Binding
// twice, after close, or where the engine cannot bind, and listening or closing while not bound,
// throw IOError 2002; a port above 65535 RangeError 2003; a negative backlog RangeError 2006.
class ServerSocketObject : public EventDispatcherObject {
public:
    ServerSocketObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ServerSocketObject() override;

    void internalBind(uint32_t localPort, vm::String* localAddress);
    void internalListen(int32_t backlog);
    void internalClose();
    bool internalBound() const { return socket_ != nullptr; }
    bool internalListening() const { return listening_; }
    vm::String* get_localAddress();
    int32_t get_localPort();

private:
    // Error ids.
    static constexpr int32_t kInvalidSocket = 2002;
    static constexpr int32_t kInvalidPort = 2003;
    static constexpr int32_t kOutOfBounds = 2006;

    std::unique_ptr<net::ListeningSocket> socket_;
    bool listening_ = false;
    // A closed server socket stays closed.
    bool closed_ = false;
};

} // namespace api
