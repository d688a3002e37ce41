#include "platform/host/av/SoundResampler.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <memory>

namespace platform::av {
namespace {

using FramePointer = std::unique_ptr<AVFrame, void (*)(AVFrame*)>;

// A planar float frame holding one level per channel.
FramePointer levelFrame(const AVChannelLayout& layout, int32_t rate, int32_t samples, std::initializer_list<float> levels)
{
    FramePointer frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    EXPECT_EQ(av_channel_layout_copy(&frame->ch_layout, &layout), 0);
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    int32_t channel = 0;
    for (float level : levels) {
        auto* plane = reinterpret_cast<float*>(frame->extended_data[channel++]);
        std::fill(plane, plane + samples, level);
    }
    return frame;
}

// A stream whose layout and rate change part-way: each frame is read with its own.
TEST(SoundResamplerTest, AFrameThatChangesTheLayoutOrRateIsConvertedWithItsOwn)
{
    SoundResampler resampler(44100);
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO, stereo = AV_CHANNEL_LAYOUT_STEREO;
    int32_t frames = 0;

    const int16_t* out = resampler.convert(*levelFrame(mono, 44100, 1024, {0.5f}), frames);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(frames, 1024);
    // Mono goes to both sides at -3 dB.
    EXPECT_NEAR(out[2 * 1000], 11585, 2);
    EXPECT_NEAR(out[2 * 1000 + 1], 11585, 2);

    // Left and right apart: read as the first frame's mono, the right would copy the left.
    out = resampler.convert(*levelFrame(stereo, 44100, 1024, {0.5f, -0.5f}), frames);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(frames, 1024);
    EXPECT_NEAR(out[2 * 1000], 16384, 2);
    EXPECT_NEAR(out[2 * 1000 + 1], -16384, 2);

    // Half the rate: about twice the frames (less the filter's start).
    out = resampler.convert(*levelFrame(stereo, 22050, 1024, {0.25f, 0.25f}), frames);
    ASSERT_NE(out, nullptr);
    EXPECT_GT(frames, 1900);
    EXPECT_LE(frames, 2048);
    EXPECT_NEAR(out[2 * (frames - 100)], 8192, 64);
}

} // namespace
} // namespace platform::av
