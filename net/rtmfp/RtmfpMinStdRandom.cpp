#include "net/rtmfp/RtmfpMinStdRandom.h"

namespace net {

uint32_t RtmfpMinStdRandom::nextRandom()
{
    // state * 16807 mod (2^31 - 1) in the split form that needs no division.
    uint64_t h = (state_ >> 16) * 16807u;
    uint64_t next = (state_ & 0xFFFF) * 16807u + ((h & 0x7FFF) << 16) + (h >> 15);
    if (next >> 31)
        next -= randomMax;
    state_ = next;
    return static_cast<uint32_t>(next);
}

} // namespace net
