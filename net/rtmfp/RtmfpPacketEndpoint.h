#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>

namespace net {

class RtmfpEngine;
class RtmfpSessionCrypto;
class RtmfpSocketAddress;

// Whatever owns a session ID on the wire: the startup sender (ID 0) and every session.
class RtmfpPacketEndpoint : public RtmfpObject {
public:
    enum ServiceResult : int {
        NothingSent = 0,
        SentDone = 1,
        SentMore = 2,
    };
    explicit RtmfpPacketEndpoint(RtmfpEngine* engine) : engine_(engine) {}
    virtual int serviceInterface(int32_t interfaceId, int32_t platformInterface, int priority) = 0;
    virtual RtmfpSessionCrypto* cryptoContext(uint32_t sessionId) = 0;
    // Last chance to set header fields or add chunks before the packet is protected.
    virtual bool finishHeader(bool) { return true; }
    virtual void onPacket(const RtmfpSocketAddress& source, uint32_t sessionId, int32_t interfaceId) = 0;
    virtual void holdEarlyPacket(const RtmfpSocketAddress&, int32_t, const uint8_t*, size_t) {}
    RtmfpEngine* engine() const { return engine_; }

protected:
    RtmfpEngine* engine_;
};

} // namespace net
