#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstdint>

namespace net {

// The minimal-standard generator, for choices that need no secrecy (skip-list levels, jitter).
class RtmfpMinStdRandom : public RtmfpObject {
public:
    RtmfpMinStdRandom() : state_(reinterpret_cast<uintptr_t>(this)) {}
    void setSeed(uint64_t seed) { state_ = seed; }
    uint32_t nextRandom();
    static constexpr uint32_t randomMax = 0x7FFFFFFF;

private:
    uint64_t state_;
};

} // namespace net
