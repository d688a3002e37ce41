#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace render {

// The conversions every filter constructor and property setter shares, from script values to fields.
struct FilterClamps {
    // 0..255; NaN gives 0.
    static double blur(double value)
    {
        if (!(value > 0))
            return 0;
        return value > 255 ? 255 : value;
    }
    static int32_t quality(int32_t value) { return value < 0 ? 0 : value > 15 ? 15 : value; }
    // Truncated toward zero, then clamped; NaN gives low.
    static int32_t clampedInt(double value, int32_t low, int32_t high)
    {
        if (!(value > low))
            return low;
        return value >= high ? high : int32_t(value);
    }
    // 8.8 fixed point, 0..65280; NaN gives 0.
    static int32_t strength(double value) { return clampedInt(value * 256, 0, 65280); }
    // A colour argument replaces the low 24 bits, an alpha the top byte (0 below 0, 255 above 1).
    static uint32_t withColor(uint32_t word, uint32_t rgb) { return (word & 0xFF000000u) | (rgb & 0xFFFFFFu); }
    static uint32_t withAlpha(uint32_t word, double alpha)
    {
        uint32_t byte = 0;
        if (alpha > 1)
            byte = 255;
        else if (alpha > 0)
            byte = uint32_t(alpha * 255);
        return (word & 0xFFFFFFu) | byte << 24;
    }
    // Degrees to radians, the remainder of 360 keeping the sign of the angle.
    static double radians(double degrees) { return std::fmod(degrees, 360.0) * std::numbers::pi / 180; }
};

} // namespace render
