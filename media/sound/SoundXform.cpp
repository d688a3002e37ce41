#include "media/sound/SoundXform.h"

#include "media/sound/SoundData.h"

#include <algorithm>
#include <cstdint>

namespace media {

namespace {

// Scripts set the factors to any integer: the products are summed in 128 bits and held to 32.
int32_t combined(int64_t a, int64_t b, int64_t c, int64_t d)
{
    const __int128 value = (__int128(a) * b + __int128(c) * d) / 100;
    return int32_t(std::clamp<__int128>(value, INT32_MIN, INT32_MAX));
}

int16_t clampToSample(int64_t value) { return int16_t(std::clamp<int64_t>(value, -32768, 32767)); }

// A mix beyond 2^31 saturates the sample at any volume but zero; held there, the volume's product
// stays within 64 bits.
int64_t heldMix(int64_t value) { return std::clamp<int64_t>(value, -(int64_t(1) << 31), int64_t(1) << 31); }

} // namespace

SoundXform SoundXform::concat(const SoundXform& first, const SoundXform& second)
{
    SoundXform result;
    result.volume = combined(first.volume, second.volume, 0, 0);
    result.leftToLeft = combined(second.leftToLeft, first.leftToLeft, second.rightToLeft, first.leftToRight);
    result.rightToLeft = combined(second.leftToLeft, first.rightToLeft, second.rightToLeft, first.rightToRight);
    result.leftToRight = combined(second.leftToRight, first.leftToLeft, second.rightToRight, first.leftToRight);
    result.rightToRight = combined(second.leftToRight, first.rightToLeft, second.rightToRight, first.rightToRight);
    return result;
}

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
        sample[0] = clampToSample(volume * heldMix(transform.leftToLeft * left + transform.rightToLeft * right) / 10000);
        sample[1] = clampToSample(volume * heldMix(transform.leftToRight * left + transform.rightToRight * right) / 10000);
    }
}

} // namespace media
