#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

class SharedObjectCore;

// The network connection remote shared objects talk through; the connection layer implements it.
class SharedObjectConnection
{
public:
    static constexpr int kAmf0Message = 19;
    static constexpr int kAmf3Message = 16;

    virtual ~SharedObjectConnection() = default;

    virtual std::string uri() const = 0;
    virtual int objectEncoding() const = 0;
    // Queues a shared-object message stamped with the player's clock.
    virtual void sendSharedObjectMessage(int type, std::vector<uint8_t> message) = 0;
    // A connected object stays alive while the connection knows it.
    virtual void attach(SharedObjectCore& object) = 0;
    virtual void detach(SharedObjectCore& object) = 0;
    // Handler names the connection keeps for itself; server "send" events never call them.
    virtual bool isReservedHandler(std::string_view name) const = 0;
};

} // namespace storage
