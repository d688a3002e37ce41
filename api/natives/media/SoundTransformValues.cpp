#include "api/natives/media/SoundTransformValues.h"

#include <cmath>
#include <cstdint>

namespace api {

namespace {

int32_t percent(double value)
{
    const double scaled = std::trunc(value * 100);
    // NaN and values beyond the 32-bit range have no percentage: they become 0 and the limits.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    return int32_t(scaled);
}

} // namespace

media::SoundXform SoundTransformValues::toXform() const
{
    media::SoundXform transform;
    transform.volume = percent(volume);
    transform.leftToLeft = percent(leftToLeft);
    transform.rightToLeft = percent(rightToLeft);
    transform.leftToRight = percent(leftToRight);
    transform.rightToRight = percent(rightToRight);
    return transform;
}

SoundTransformValues SoundTransformValues::fromXform(const media::SoundXform& transform)
{
    SoundTransformValues values;
    values.volume = transform.volume / 100.0;
    values.leftToLeft = transform.leftToLeft / 100.0;
    values.rightToLeft = transform.rightToLeft / 100.0;
    values.leftToRight = transform.leftToRight / 100.0;
    values.rightToRight = transform.rightToRight / 100.0;
    return values;
}

} // namespace api
