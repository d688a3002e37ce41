#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstdint>

namespace net {

// A point on the ring of 2^256 values that peer identities and group keys live on; eight 32-bit
// words, most significant first, arithmetic modulo 2^256.
class RtmfpRingId : public RtmfpObject {
public:
    RtmfpRingId() = default;
    RtmfpRingId(const RtmfpRingId& other) : RtmfpObject() { copyFrom(other); }

    void copyFrom(const RtmfpRingId& other);
    void setZero();
    void setOne();
    void setHalf();
    void setMax();
    void fromBytes(const uint8_t bytes[32]);
    void toBytes(uint8_t bytes[32]) const;
    double toFraction() const;
    void fromFraction(double x);
    bool isZero() const;

    static void add(const RtmfpRingId& a, const RtmfpRingId& b, RtmfpRingId& result);
    static void negate(const RtmfpRingId& a, RtmfpRingId& result);
    static void subtract(const RtmfpRingId& a, const RtmfpRingId& b, RtmfpRingId& result);
    static void shiftRightOne(const RtmfpRingId& source, RtmfpRingId& result);
    static bool less(const RtmfpRingId& a, const RtmfpRingId& b);
    static bool equals(const RtmfpRingId& a, const RtmfpRingId& b);
    static bool notEquals(const RtmfpRingId& a, const RtmfpRingId& b) { return !equals(a, b); }
    // The shorter way round the ring between a and b (at most 2^255).
    static void ringDistance(const RtmfpRingId& a, const RtmfpRingId& b, RtmfpRingId& result);
    // True when r lies on the way from p up to q, both ends included.
    static bool inArc(const RtmfpRingId& p, const RtmfpRingId& q, const RtmfpRingId& r);

    uint32_t word(int i) const { return words_[i]; }

private:
    uint32_t words_[8] = {};
};

} // namespace net
