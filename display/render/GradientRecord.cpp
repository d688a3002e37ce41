#include "display/render/GradientRecord.h"

#include "display/ColorTransform.h"

#include <algorithm>

namespace display {

void applyColorTransformToGradient(const ColorTransform& transform, GradientRecord& gradient)
{
    if (transform.isIdentity())
        return;
    gradient.count = std::min(gradient.count, int32_t(GradientRecord::maxStops));
    // Channel order of the packed colour from the top byte down.
    static constexpr int channels[4] = {ColorTransform::Red, ColorTransform::Green, ColorTransform::Blue, ColorTransform::Alpha};
    for (int32_t i = 0; i < gradient.count; ++i) {
        uint32_t packed = 0;
        for (int k = 0; k < 4; ++k) {
            const int shift = 24 - 8 * k;
            const int32_t value = int32_t((gradient.colors[i] >> shift) & 0xff);
            const int channel = channels[k];
            const int32_t result = transform.offset[channel] + ((value * transform.multiplier[channel]) >> 8);
            packed |= uint32_t(std::clamp(result, 0, 255)) << shift;
        }
        gradient.colors[i] = packed;
    }
}

} // namespace display
