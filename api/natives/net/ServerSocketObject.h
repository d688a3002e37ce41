#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/SocketEngine.h"

#include <cstdint>
#include <memory>

namespace api {

// The native half of a script ServerSocket: one bound, then listening, socket of the player's
// socket engine. Binding twice or listening before binding throws IllegalOperationError 2037; a
// port outside 0-65535 ArgumentError 2004; an address the engine cannot bind IOError 2002.
class ServerSocketObject : public EventDispatcherObject {
public:
    ServerSocketObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ServerSocketObject() override;

    void internalBind(int32_t localPort, vm::String* localAddress);
    void internalListen(int32_t backlog);
    void internalClose();
    bool internalBound() const { return socket_ != nullptr; }
    bool internalListening() const { return listening_; }
    vm::String* get_localAddress();
    int32_t get_localPort();

private:
    // Error ids.
    static constexpr int32_t kInvalidSocket = 2002;
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kCallSequence = 2037;

    std::unique_ptr<net::ListeningSocket> socket_;
    bool listening_ = false;
};

} // namespace api
