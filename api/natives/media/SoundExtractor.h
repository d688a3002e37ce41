#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace media {
class SoundDecoder;
struct SoundData;
}

namespace api {

// Sound.length and Sound.extract over a sound's descriptor. extract keeps its decoder and
// position between calls, so reading on from where the last call stopped decodes no frame twice.
class SoundExtractor
{
public:
    static constexpr int32_t kUnknownSampleCount = 0x7FFFFFFF;
    static constexpr int32_t kStepFrames = 2048;

    SoundExtractor();
    ~SoundExtractor();
    SoundExtractor(const SoundExtractor&) = delete;
    SoundExtractor& operator=(const SoundExtractor&) = delete;

    // Milliseconds. mp3Rate is the first MP3 frame's rate of a loaded or compressed sound (0
    // otherwise); framesSoFar the MP3 frames counted while the count is not known.
    static double lengthMs(const media::SoundData& sound, int32_t mp3Rate, int64_t framesSoFar,
                           int32_t contentVersion);

    // Appends float pairs (left, right; -1..1) at 44.1 kHz to out, each decoded frame repeated up
    // to that rate; answers the 44.1 kHz frames written. A negative start reads on.
    int64_t extract(media::SoundData& sound, double length, double startPosition, std::vector<float>& out);
    int64_t position() const { return position_; }
    // The sound's data was replaced: the next extract starts a new decoder.
    void reset();

private:
    std::unique_ptr<media::SoundDecoder> decoder_;
    int64_t position_ = 0;
    std::unique_ptr<uint8_t[]> scratch_;
};

} // namespace api
