#pragma once

#include "media/sound/AudioCatchUpFilter.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace media {

class TimeScaler;

// Plays n frames in the time of n - 1 without changing pitch. Stereo is scaled as its mid and side
// signals, so both channels are cut at the same joins and the image stays where it was.
class TimeScaleFilter final : public AudioCatchUpFilter
{
public:
    // Blocks are scaled in pieces of this many frames; longer blocks take several.
    static constexpr int32_t kChunkFrames = 4096;

    TimeScaleFilter();
    ~TimeScaleFilter() override;

    int32_t filterSamples(int16_t* samples, int32_t frames, int32_t n, int32_t capacityBytes, uint32_t format) override;
    int32_t drainOutput(int16_t* destination, int32_t capacity) override;

    // Interleaved left and right of mid and side frames, each held to +-32767.
    static void toLeftRight(const int16_t* mid, const int16_t* side, size_t frames, int16_t* leftRight);

private:
    // Runs count samples through an engine, appending what it makes to output.
    static void scale(TimeScaler& engine, const int16_t* input, int32_t count, std::vector<int16_t>& output);

    std::unique_ptr<TimeScaler> first_;
    std::unique_ptr<TimeScaler> second_;
    int32_t rate_ = 0;
    double ratio_ = 1;
    int channels_ = 1;
    std::vector<int16_t> mid_;
    std::vector<int16_t> side_;
    std::vector<int16_t> firstOut_;
    std::vector<int16_t> secondOut_;
    // Scaled samples that did not fit the last block's room: they lead the next block.
    std::vector<int16_t> pending_;
    std::vector<int16_t> carry_;
};

} // namespace media
