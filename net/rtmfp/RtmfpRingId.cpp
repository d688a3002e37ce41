#include "net/rtmfp/RtmfpRingId.h"

#include <cmath>
#include <cstring>

namespace net {

void RtmfpRingId::copyFrom(const RtmfpRingId& other) { std::memcpy(words_, other.words_, sizeof words_); }
void RtmfpRingId::setZero() { std::memset(words_, 0, sizeof words_); }

void RtmfpRingId::setOne()
{
    setZero();
    words_[7] = 1;
}

void RtmfpRingId::setHalf()
{
    setZero();
    words_[0] = 0x80000000u;
}

void RtmfpRingId::setMax() { std::memset(words_, 0xFF, sizeof words_); }

void RtmfpRingId::fromBytes(const uint8_t bytes[32])
{
    for (int i = 0; i < 8; ++i)
        words_[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 | uint32_t(bytes[4 * i + 2]) << 8 |
                    bytes[4 * i + 3];
}

void RtmfpRingId::toBytes(uint8_t bytes[32]) const
{
    for (int i = 0; i < 8; ++i) {
        bytes[4 * i] = static_cast<uint8_t>(words_[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words_[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words_[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words_[i]);
    }
}

double RtmfpRingId::toFraction() const
{
    double x = 0;
    for (int i = 7; i >= 0; --i)
        x = (x + words_[i]) * 0x1p-32;
    return x;
}

void RtmfpRingId::fromFraction(double x)
{
    if (!(x > 0)) {
        setZero();
        return;
    }
    if (x >= 1) {
        setMax();
        return;
    }
    for (int i = 0; i < 8; ++i) {
        x *= 0x1p32;
        double whole = std::floor(x);
        words_[i] = static_cast<uint32_t>(whole);
        x -= whole;
    }
}

bool RtmfpRingId::isZero() const
{
    for (uint32_t w : words_) {
        if (w)
            return false;
    }
    return true;
}

void RtmfpRingId::add(const RtmfpRingId& a, const RtmfpRingId& b, RtmfpRingId& result)
{
    uint64_t carry = 0;
    for (int i = 7; i >= 0; --i) {
        uint64_t sum = uint64_t(a.words_[i]) + b.words_[i] + carry;
        result.words_[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
}

void RtmfpRingId::negate(const RtmfpRingId& a, RtmfpRingId& result)
{
    uint64_t carry = 1;
    for (int i = 7; i >= 0; --i) {
        uint64_t sum = uint64_t(~a.words_[i]) + carry;
        result.words_[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
}

void RtmfpRingId::subtract(const RtmfpRingId& a, const RtmfpRingId& b, RtmfpRingId& result)
{
    RtmfpRingId minusB;
    negate(b, minusB);
    add(a, minusB, result);
}

void RtmfpRingId::shiftRightOne(const RtmfpRingId& source, RtmfpRingId& result)
{
    uint32_t carried = 0;
    for (int i = 0; i < 8; ++i) {
        uint32_t w = source.words_[i];
        result.words_[i] = w >> 1 | carried;
        carried = w << 31;
    }
}

bool RtmfpRingId::less(const RtmfpRingId& a, const RtmfpRingId& b)
{
    for (int i = 0; i < 8; ++i) {
        if (a.words_[i] != b.words_[i])
            return a.words_[i] < b.words_[i];
    }
    return false;
}

bool RtmfpRingId::equals(const RtmfpRingId& a, const RtmfpRingId& b)
{
    return std::memcmp(a.words_, b.words_, sizeof a.words_) == 0;
}

void RtmfpRingId::ringDistance(const RtmfpRingId& a, const RtmfpRingId& b, RtmfpRingId& result)
{
    subtract(a, b, result);
    if (result.words_[0] & 0x80000000u)
        negate(result, result);
}

bool RtmfpRingId::inArc(const RtmfpRingId& p, const RtmfpRingId& q, const RtmfpRingId& r)
{
    RtmfpRingId fromPToR;
    RtmfpRingId fromPToQ;
    subtract(r, p, fromPToR);
    subtract(q, p, fromPToQ);
    return !less(fromPToQ, fromPToR);
}

} // namespace net
