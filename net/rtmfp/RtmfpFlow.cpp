#include "net/rtmfp/RtmfpFlow.h"

#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpSession.h"

#include <cstring>

namespace net {

double RtmfpRateMeter::rateAt(uint32_t now) const
{
    uint32_t elapsed = now == windowStart ? 1 : now - windowStart;
    double w = window;
    if (elapsed > 2.0 * w)
        return 0;
    if (elapsed > window)
        return (2.0 * w - elapsed) / w * (double(windowBytes) / w * 1000.0);
    double f = elapsed / w;
    return f * (double(windowBytes) / elapsed * 1000.0) + (1 - f) * previousRate;
}

void RtmfpRateMeter::addBytes(uint64_t bytes, uint32_t now)
{
    uint32_t elapsed = now - windowStart;
    if (elapsed > window) {
        bool stale = elapsed > 2.0 * window;
        previousRate = stale ? 0 : rateAt(now);
        windowStart = stale ? now : windowStart + window;
        windowBytes = bytes;
    } else {
        windowBytes += bytes;
    }
}

RtmfpFlow::RtmfpFlow(RtmfpEngine* engine)
    : engine_(engine), listener_(engine->listener()), rateMeter_(engine->now())
{
}

RtmfpFlow::~RtmfpFlow() { release(session_); }

void RtmfpFlow::setSession(RtmfpSession* session)
{
    retain(session);
    release(session_);
    session_ = session;
}

bool RtmfpFlow::setListener(RtmfpFlowListener* listener)
{
    if (!listener)
        return false;
    listener_ = listener;
    return true;
}

bool RtmfpFlow::farAddressBytes(uint8_t* out, size_t* length) const
{
    return session_ && session_->farAddress().getSockaddr(out, length);
}

const RtmfpCertificate* RtmfpFlow::farCertificate() const { return session_ ? session_->farCertificate() : nullptr; }

void RtmfpFlow::setRetransmitLimit(uint32_t ms)
{
    if (session_)
        session_->setRetransmitLimit(ms);
}

void RtmfpFlow::setKeepaliveInterval(uint32_t ms)
{
    if (session_)
        session_->setKeepaliveInterval(ms);
}

uint32_t RtmfpFlow::smoothedRtt() const { return session_ ? session_->smoothedRtt() : 0; }

uint32_t RtmfpFlow::retransmissionTimeout() const { return session_ ? session_->erto() : 0; }

size_t RtmfpFlow::firstNonce(uint8_t* destination, size_t length) const
{
    if (!session_ || !session_->sessionCrypto())
        return 0;
    return engine_->cryptoProvider()->nearNonce(destination, length, session_->sessionCrypto());
}

size_t RtmfpFlow::secondNonce(uint8_t* destination, size_t length) const
{
    if (!session_ || !session_->sessionCrypto())
        return 0;
    return engine_->cryptoProvider()->farNonce(destination, length, session_->sessionCrypto());
}

double RtmfpFlow::sendRate() const { return rateMeter_.rateAt(engine_->now()); }

double RtmfpFlow::deliveryRatio() const { return deliveryRatioAt(engine_->now()); }

double RtmfpFlow::deliveryRatioAt(uint32_t now) const
{
    double base = idleDeliveryRatio(now);
    uint32_t elapsed = now == rateMeter_.windowStart ? 1 : now - rateMeter_.windowStart;
    double w = rateMeter_.window;
    if (elapsed > 2.0 * w)
        return base;
    double weight;
    if (elapsed > rateMeter_.window) {
        weight = (2.0 * w - elapsed) / w;
    } else {
        base = previousRatio_;
        weight = elapsed / w;
    }
    double current = lostCount_ ? double(deliveredCount_) / double(deliveredCount_ + lostCount_) : 1.0;
    return base * (1 - weight) + weight * current;
}

void RtmfpFlow::countTraffic(uint64_t bytes, uint64_t delivered, uint64_t lost, uint32_t now)
{
    uint32_t elapsed = now - rateMeter_.windowStart;
    if (elapsed > rateMeter_.window) {
        previousRatio_ = elapsed > 2.0 * rateMeter_.window ? idleDeliveryRatio(now) : deliveryRatioAt(now);
        deliveredCount_ = lostCount_ = 0;
    }
    rateMeter_.addBytes(bytes, now);
    totalBytes_ += bytes;
    deliveredCount_ += delivered;
    lostCount_ += lost;
}

} // namespace net
