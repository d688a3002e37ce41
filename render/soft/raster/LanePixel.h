#pragma once

#include <cstdint>

namespace render {

// Span work is done in chunks of at most this many pixels, which bounds the scratch buffers.
constexpr int32_t spanChunkPixels = 256;

// The working pixel: premultiplied lanes in the order blue, green, red, alpha. A lane holds 0..255
// for a pixel and larger values while coverage sums accumulate.
struct LanePixel {
    uint16_t b = 0;
    uint16_t g = 0;
    uint16_t r = 0;
    uint16_t a = 0;

    bool operator==(const LanePixel&) const = default;

    static LanePixel fromPacked(uint32_t p)
    {
        return {uint16_t(p & 0xff), uint16_t((p >> 8) & 0xff), uint16_t((p >> 16) & 0xff), uint16_t(p >> 24)};
    }
    uint32_t packed() const
    {
        return (uint32_t(a & 0xff) << 24) | (uint32_t(r & 0xff) << 16) | (uint32_t(g & 0xff) << 8) | (b & 0xff);
    }
};

// Source over destination with the format's division by 256: d = s + ((256 - sA)·d >> 8) per lane.
inline LanePixel overPixel(const LanePixel& s, const LanePixel& d)
{
    uint32_t k = 256 - s.a;
    return {uint16_t((s.b + ((k * d.b) >> 8)) & 0xff), uint16_t((s.g + ((k * d.g) >> 8)) & 0xff),
            uint16_t((s.r + ((k * d.r) >> 8)) & 0xff), uint16_t((s.a + ((k * d.a) >> 8)) & 0xff)};
}

} // namespace render
