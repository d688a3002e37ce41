#pragma once

#include "net/rtmfp/RtmfpPacketEndpoint.h"
#include "net/rtmfp/RtmfpSocketAddress.h"

#include <deque>
#include <vector>

namespace net {

// Carries every handshake chunk, and the single-chunk control packets sessions queue, out of the
// engine; also the endpoint that reads startup packets (session ID 0).
class RtmfpStartupSender : public RtmfpPacketEndpoint {
public:
    explicit RtmfpStartupSender(RtmfpEngine* engine) : RtmfpPacketEndpoint(engine) {}
    ~RtmfpStartupSender() override;
    // A negative interface queues one copy per interface; a null owner is the sender itself.
    void queueChunk(uint8_t type, const uint8_t* payload, size_t length, RtmfpPacketEndpoint* owner,
                    uint32_t farSessionId, int32_t interfaceId, const RtmfpSocketAddress& address, bool startup);
    bool isIdle() const { return queue_.empty(); }
    int serviceInterface(int32_t interfaceId, int32_t platformInterface, int priority) override;
    RtmfpSessionCrypto* cryptoContext(uint32_t sessionId) override;
    void onPacket(const RtmfpSocketAddress& source, uint32_t sessionId, int32_t interfaceId) override;

private:
    struct PendingChunk {
        RtmfpPacketEndpoint* owner;
        uint32_t farSessionId;
        int32_t interfaceId;
        uint8_t type;
        bool startup;
        RtmfpSocketAddress* address;
        std::vector<uint8_t> payload;
    };
    static void drop(PendingChunk& chunk);
    std::deque<PendingChunk> queue_;
};

} // namespace net
