#include "text/device/ApplyToColor.h"

#include "display/ColorTransform.h"

#include <algorithm>

namespace text {

uint32_t applyToColor(const display::ColorTransform& transform, uint32_t argb)
{
    if (transform.isIdentity())
        return argb;
    using display::ColorTransform;
    constexpr ColorTransform::Channel kChannels[] = {ColorTransform::Alpha, ColorTransform::Red,
                                                     ColorTransform::Green, ColorTransform::Blue};
    uint32_t result = 0;
    for (ColorTransform::Channel channel : kChannels) {
        const int32_t shift = 24 - 8 * channel;
        const int32_t value = int32_t((argb >> shift) & 0xFF);
        // Clamped from the full 32-bit result: a 16-bit cut would wrap bright colours to black.
        const int32_t mapped = transform.offset[channel] + ((value * transform.multiplier[channel]) >> 8);
        result |= uint32_t(std::clamp<int32_t>(mapped, 0, 255)) << shift;
    }
    return result;
}

} // namespace text
