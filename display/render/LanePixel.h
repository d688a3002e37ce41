#pragma once

#include <cstdint>

namespace display {

// A pixel as the bitmaps hand it out and the rasterizer works on it: premultiplied lanes in the
// order blue, green, red, alpha. A lane holds 0..255 for a pixel and larger values while coverage
// sums accumulate.
struct LanePixel {
    uint16_t b = 0;
    uint16_t g = 0;
    uint16_t r = 0;
    uint16_t a = 0;

    bool operator==(const LanePixel&) const = default;

    static constexpr LanePixel fromPacked(uint32_t p)
    {
        return {uint16_t(p & 0xff), uint16_t((p >> 8) & 0xff), uint16_t((p >> 16) & 0xff), uint16_t(p >> 24)};
    }
    constexpr uint32_t packed() const
    {
        return (uint32_t(a & 0xff) << 24) | (uint32_t(r & 0xff) << 16) | (uint32_t(g & 0xff) << 8) | (b & 0xffu);
    }
    static constexpr LanePixel opaqueBlack() { return {0, 0, 0, 255}; }
};

} // namespace display
