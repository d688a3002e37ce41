#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwrContext;

namespace platform::av {

// Turns decoded sound frames into interleaved stereo 16-bit samples at one output rate. A stream
// may change its rate, sample format or channel layout part-way (a playlist's next segment, a
// decoder that finds parametric stereo): the conversion is made again for the frame that changes
// them, so no frame is read with another frame's layout.
class SoundResampler
{
public:
    explicit SoundResampler(int32_t outputRate) : outputRate_(outputRate) {}
    ~SoundResampler();
    SoundResampler(const SoundResampler&) = delete;
    SoundResampler& operator=(const SoundResampler&) = delete;

    // The frame's samples converted, `frames` of them; null when it gives none or cannot be converted.
    const int16_t* convert(const AVFrame& frame, int32_t& frames);
    // Drops what the conversion holds back (after a seek).
    void reset();

private:
    bool configureFor(const AVFrame& frame);

    const int32_t outputRate_;
    SwrContext* context_ = nullptr;
    int32_t inputRate_ = 0;
    int32_t inputFormat_ = -1;
    AVChannelLayout inputLayout_ {};
    std::vector<int16_t> scratch_;
};

} // namespace platform::av
