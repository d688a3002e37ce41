#pragma once

#include "media/sound/AudioCatchUpFilter.h"

namespace media {

// Removes frames 0, n, 2n ... of each block; a stereo frame goes as a whole.
class SampleDropper final : public AudioCatchUpFilter
{
public:
    int32_t filterSamples(int16_t* samples, int32_t frames, int32_t n, int32_t capacityBytes, uint32_t format) override;
    int32_t drainOutput(int16_t*, int32_t) override { return 0; }
};

} // namespace media
