#pragma once

#include <cstdint>

namespace media {

// A sound transform in percent: the volume of both outputs and the 2 x 2 mix of the inputs.
struct SoundXform
{
    int32_t volume = 100;
    int32_t leftToLeft = 100;
    int32_t rightToLeft = 0;
    int32_t leftToRight = 0;
    int32_t rightToRight = 100;

    bool isIdentity() const
    {
        return volume == 100 && leftToLeft == 100 && rightToLeft == 0 && leftToRight == 0 && rightToRight == 100;
    }
    bool operator==(const SoundXform&) const = default;

    // The transform that applies first and then second.
    static SoundXform concat(const SoundXform& first, const SoundXform& second);
    // Transforms 16-bit samples in place, saturating; 8-bit samples are left as they are.
    static void apply(void* samples, int32_t frames, uint32_t format, const SoundXform& transform);
};

} // namespace media
