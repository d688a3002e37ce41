#pragma once

#include <cstdint>

namespace api {

// What SoundMixer.computeSpectrum writes: 256 floats of the left channel, then 256 of the right,
// taken from the mixer's snapshot of 512 frames, as raw samples or as a log spectrum.
class SoundSpectrum
{
public:
    static constexpr int kSnapshotFrames = 512;
    static constexpr int kValuesPerChannel = 256;
    static constexpr int kOutputValues = 2 * kValuesPerChannel;

    // stretchFactor is not negative (the native refuses that first).
    static void compute(const int16_t* left, const int16_t* right, bool fftMode, int32_t stretchFactor,
                        float* out);
    // The snapshot index output value j reads.
    static int32_t sourceIndex(int32_t j, int32_t stretchFactor);
};

} // namespace api
