#include "media/sound/AudioCatchUp.h"

#include "media/sound/SoundData.h"
#include "media/sound/TimeScaler.h"

#include <cstring>

namespace media {

std::unique_ptr<AudioCatchUp> AudioCatchUp::forFormat(uint32_t format)
{
    if (soundformat::stereo(format))
        return std::make_unique<FrameDropper>(soundformat::bytesPerFrame(format));
    return std::make_unique<TimeScaleCatchUp>(soundformat::codecRate(format));
}

int32_t FrameDropper::process(uint8_t* samples, int32_t frames, int32_t interval, int32_t)
{
    if (interval <= 0)
        return frames;
    int32_t kept = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        if (frame % interval == 0)
            continue;
        if (kept != frame)
            std::memmove(samples + size_t(kept) * size_t(bytesPerFrame_), samples + size_t(frame) * size_t(bytesPerFrame_),
                         size_t(bytesPerFrame_));
        ++kept;
    }
    return kept;
}

TimeScaleCatchUp::TimeScaleCatchUp(int32_t sampleRate) : sampleRate_(sampleRate) {}

TimeScaleCatchUp::~TimeScaleCatchUp() = default;

int32_t TimeScaleCatchUp::process(uint8_t* samples, int32_t frames, int32_t interval, int32_t capacityBytes)
{
    if (interval <= 0 && !scaler_)
        return frames;
    if (interval > 1 && interval != interval_) {
        const double factor = double(interval) / double(interval - 1);
        if (scaler_)
            scaler_->setFactor(factor);
        else
            scaler_ = std::make_unique<TimeScaler>(sampleRate_, factor);
        interval_ = interval;
    }
    if (!scaler_)
        return frames;
    input_.assign(reinterpret_cast<const int16_t*>(samples), reinterpret_cast<const int16_t*>(samples) + frames);
    int32_t produced = capacityBytes / 2;
    int32_t offset = -1;
    const bool flush = interval <= 0;
    if (!scaler_->process(input_.data(), frames, reinterpret_cast<int16_t*>(samples), produced, flush, offset))
        return frames;
    if (flush) {
        scaler_.reset();
        interval_ = 0;
    }
    return produced;
}

} // namespace media
