#pragma once

#include <cstdint>
#include <memory>

namespace media {

// Shortens lagging stream sound in place: given n, a block plays in the time of n - 1 of every
// n frames. Formats are sound format words (bit 0 stereo, bit 1 16-bit, bits 2-3 rate, codec
// above).
class AudioCatchUpFilter
{
public:
    // The time scaler for 16-bit sound, the dropper for 8-bit sound.
    static std::unique_ptr<AudioCatchUpFilter> forFormat(uint32_t format);

    virtual ~AudioCatchUpFilter() = default;
    // Filters frames of the format in place; answers the frames now in the buffer, never more
    // than capacityBytes holds. n of 0 passes new sound at its own pace.
    virtual int32_t filterSamples(int16_t* samples, int32_t frames, int32_t n, int32_t capacityBytes, uint32_t format) = 0;
    // The samples the filter made beyond the room it was last given. With a destination, up to
    // capacity of them (whole frames) move there and the answer is how many moved.
    virtual int32_t drainOutput(int16_t* destination, int32_t capacity) = 0;
};

} // namespace media
