#include "media/sound/SoundXform.h"

#include "media/sound/SoundData.h"

#include <algorithm>

namespace media {

SoundXform SoundXform::concat(const SoundXform& first, const SoundXform& second)
{
    SoundXform result;
    result.volume = first.volume * second.volume / 100;
    result.leftToLeft = (second.leftToLeft * first.leftToLeft + second.rightToLeft * first.leftToRight) / 100;
    result.rightToLeft = (second.leftToLeft * first.rightToLeft + second.rightToLeft * first.rightToRight) / 100;
    result.leftToRight = (second.leftToRight * first.leftToLeft + second.rightToRight * first.leftToRight) / 100;
    result.rightToRight = (second.leftToRight * first.rightToLeft + second.rightToRight * first.rightToRight) / 100;
    return result;
}

namespace {

int16_t clampToSample(int64_t value) { return int16_t(std::clamp<int64_t>(value, -32768, 32767)); }

} // namespace

void SoundXform::apply(void* samples, int32_t frames, uint32_t format, const SoundXform& transform)
{
    if (!soundformat::sixteenBit(format) || transform.isIdentity())
        return;
    auto* sample = static_cast<int16_t*>(samples);
    const int64_t volume = transform.volume;
    if (!soundformat::stereo(format)) {
        for (int32_t i = 0; i < frames; ++i)
            sample[i] = clampToSample(volume * sample[i] / 100);
        return;
    }
    for (int32_t i = 0; i < frames; ++i, sample += 2) {
        const int64_t left = sample[0];
        const int64_t right = sample[1];
        sample[0] = clampToSample(volume * (transform.leftToLeft * left + transform.rightToLeft * right) / 10000);
        sample[1] = clampToSample(volume * (transform.leftToRight * left + transform.rightToRight * right) / 10000);
    }
}

} // namespace media
