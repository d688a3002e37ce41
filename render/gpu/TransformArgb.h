#pragma once

#include "display/ColorTransform.h"

#include <algorithm>
#include <cstdint>

namespace render {

// An ARGB colour through a colour transform's multipliers (1/256) and offsets, each channel
// clamped to 0..255.
inline uint32_t transformArgb(uint32_t argb, const display::ColorTransform& transform)
{
    uint32_t result = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const int shift = 24 - 8 * channel;
        const int32_t value = int32_t(argb >> shift & 0xFF);
        const int32_t mapped = (value * transform.multiplier[channel] >> 8) + transform.offset[channel];
        result |= uint32_t(std::clamp(mapped, 0, 255)) << shift;
    }
    return result;
}

} // namespace render
