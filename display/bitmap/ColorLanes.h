#pragma once

#include <cstdint>

namespace display {

// A pixel as the bitmap layer hands it out: lanes blue, green, red, alpha, each 0..255 (premultiplied
// like the stored words).
struct ColorLanes {
    uint16_t b = 0;
    uint16_t g = 0;
    uint16_t r = 0;
    uint16_t a = 0;

    bool operator==(const ColorLanes&) const = default;

    static constexpr ColorLanes fromWord(uint32_t word)
    {
        return {uint16_t(word & 0xff), uint16_t((word >> 8) & 0xff), uint16_t((word >> 16) & 0xff), uint16_t(word >> 24)};
    }
    constexpr uint32_t word() const
    {
        return (uint32_t(a & 0xff) << 24) | (uint32_t(r & 0xff) << 16) | (uint32_t(g & 0xff) << 8) | (b & 0xffu);
    }
    static constexpr ColorLanes opaqueBlack() { return {0, 0, 0, 255}; }
};

} // namespace display
