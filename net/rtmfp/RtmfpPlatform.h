#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

class RtmfpObject;

// What the engine needs of its host: time, waking up, running work later and sending datagrams.
class RtmfpPlatform {
public:
    virtual ~RtmfpPlatform() = default;
    // Monotonic milliseconds, compared only by wrapping arithmetic.
    virtual uint32_t now() = 0;
    // A timer became due earlier than the wait `nextTimeout` last gave.
    virtual void timersChanged() {}
    // Later, on the engine's thread and outside this call: `dispatchDeferred (kind, item)`, in the
    // order posted.
    virtual void doLater(int32_t kind, RtmfpObject* item, void* context) = 0;
    virtual void notifyWhenWritable(int32_t platformInterface) = 0;
    // The bytes are valid only during the call.
    virtual void writePacket(const uint8_t* bytes, size_t length, const uint8_t* socketAddress,
                             size_t socketAddressLength, int32_t platformInterface) = 0;
    virtual void onShutdownComplete() {}
};

} // namespace net
