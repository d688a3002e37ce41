#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>

namespace net {

class RtmfpCertificate;
class RtmfpEngine;
class RtmfpFlowListener;
class RtmfpSession;

// Bytes per second over a window, the window before fading in as the current one fills.
class RtmfpRateMeter : public RtmfpObject {
public:
    explicit RtmfpRateMeter(uint32_t now) : windowStart(now) {}
    double rateAt(uint32_t now) const;
    void addBytes(uint64_t bytes, uint32_t now);
    uint32_t window = 5000;
    uint32_t windowStart;
    uint64_t windowBytes = 0;
    double previousRate = 0;
};

// What both directions of a flow share: engine, session, listener, the application's label and
// context, the byte rate and the share of fragments that got through.
class RtmfpFlow : public RtmfpObject {
public:
    explicit RtmfpFlow(RtmfpEngine* engine);
    ~RtmfpFlow() override;
    virtual bool isOpen() const { return false; }
    virtual void close() {}
    virtual double idleDeliveryRatio(uint32_t) const { return 1.0; }
    virtual void onPathChanged() = 0;

    RtmfpFlowListener* listener() const { return listener_; }
    bool setListener(RtmfpFlowListener* listener);
    RtmfpEngine* engine() const { return engine_; }
    RtmfpSession* session() const { return session_; }
    int64_t kind() const { return kind_; }
    void setKind(int64_t kind) { kind_ = kind; }
    void* userContext() const { return userContext_; }
    void setUserContext(void* context) { userContext_ = context; }

    bool farAddressBytes(uint8_t* out, size_t* length) const;
    const RtmfpCertificate* farCertificate() const;
    void setRetransmitLimit(uint32_t ms);
    void setKeepaliveInterval(uint32_t ms);
    uint32_t smoothedRtt() const;
    uint32_t retransmissionTimeout() const;
    size_t firstNonce(uint8_t* destination, size_t length) const;
    size_t secondNonce(uint8_t* destination, size_t length) const;
    double sendRate() const;
    double sendRateAt(uint32_t now) const { return rateMeter_.rateAt(now); }
    void setRateWindow(uint32_t ms) { rateMeter_.window = ms ? ms : 1; }
    uint32_t rateWindow() const { return rateMeter_.window; }
    double deliveryRatio() const;
    double deliveryRatioAt(uint32_t now) const;
    void countTraffic(uint64_t bytes, uint64_t delivered, uint64_t lost, uint32_t now);
    uint64_t totalBytes() const { return totalBytes_; }

protected:
    void setSession(RtmfpSession* session);

    RtmfpEngine* engine_;
    RtmfpSession* session_ = nullptr;
    int64_t kind_ = 0;
    void* userContext_ = nullptr;
    RtmfpFlowListener* listener_;
    RtmfpRateMeter rateMeter_;
    uint64_t deliveredCount_ = 0;
    uint64_t lostCount_ = 0;
    double previousRatio_ = 1.0;
    uint64_t totalBytes_ = 0;
};

} // namespace net
