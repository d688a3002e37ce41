#include "platform/host/av/SoundResampler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace platform::av {

SoundResampler::~SoundResampler()
{
    swr_free(&context_);
    av_channel_layout_uninit(&inputLayout_);
}

bool SoundResampler::configureFor(const AVFrame& frame)
{
    const AVChannelLayout& layout = frame.ch_layout;
    if (context_ && frame.sample_rate == inputRate_ && frame.format == inputFormat_ && av_channel_layout_compare(&layout, &inputLayout_) == 0)
        return true;
    swr_free(&context_);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // The library's declaration takes the layouts as changeable; it only reads them.
    AVChannelLayout input = layout;
    if (swr_alloc_set_opts2(&context_, &stereo, AV_SAMPLE_FMT_S16, outputRate_, &input, AVSampleFormat(frame.format), frame.sample_rate,
                            0, nullptr)
            < 0
        || swr_init(context_) < 0) {
        swr_free(&context_);
        return false;
    }
    inputRate_ = frame.sample_rate;
    inputFormat_ = frame.format;
    av_channel_layout_uninit(&inputLayout_);
    return av_channel_layout_copy(&inputLayout_, &layout) == 0;
}

const int16_t* SoundResampler::convert(const AVFrame& frame, int32_t& frames)
{
    frames = 0;
    if (frame.nb_samples <= 0 || !configureFor(frame))
        return nullptr;
    const int capacity = swr_get_out_samples(context_, frame.nb_samples);
    if (capacity <= 0)
        return nullptr;
    scratch_.resize(size_t(capacity) * 2);
    auto* out = reinterpret_cast<uint8_t*>(scratch_.data());
    const int converted = swr_convert(context_, &out, capacity, const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted <= 0)
        return nullptr;
    frames = converted;
    return scratch_.data();
}

void SoundResampler::reset()
{
    if (context_)
        swr_init(context_);
}

} // namespace platform::av
