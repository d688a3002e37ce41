#pragma once

#include "media/sound/SoundXform.h"

namespace api {

// The five numbers of a script SoundTransform, in the object's own order. The engine's
// transform orders its fields differently, so conversions go field by field by name.
struct SoundTransformValues
{
    double volume = 1;
    double leftToLeft = 1;
    double leftToRight = 0;
    double rightToRight = 1;
    double rightToLeft = 0;

    // Each value x 100, truncated toward zero (0.505 gives 50).
    media::SoundXform toXform() const;
    static SoundTransformValues fromXform(const media::SoundXform& transform);
};

} // namespace api
