#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

class RtmfpRecvFlow;
class RtmfpSendFlow;

// What the application hears of flows; every operation does nothing unless overridden.
class RtmfpFlowListener {
public:
    virtual ~RtmfpFlowListener() = default;
    // Accept the flow during this call, or it is refused right after.
    virtual void onReceiveFlow(RtmfpRecvFlow*) {}
    // The bytes are valid only during the call.
    virtual void onMessage(RtmfpRecvFlow*, void*, const uint8_t*, size_t, uint64_t, uint32_t) {}
    virtual void onReceiveFlowClosed(RtmfpRecvFlow*, void*, bool) {}
    // True asks for another call while the flow stays writable.
    virtual bool onWritable(RtmfpSendFlow*, void*) { return false; }
    virtual void onSendFlowException(RtmfpSendFlow*, void*, uint64_t) {}
    virtual void onForeignHello(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*, int32_t) {}
    virtual void onUnmatchedHelloAnswer(const uint8_t*, size_t, const uint8_t*) {}
    virtual void onReceiveFlowPathChanged(RtmfpRecvFlow*, void*) {}
    virtual void onSendFlowPathChanged(RtmfpSendFlow*, void*) {}
};

} // namespace net
