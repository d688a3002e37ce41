#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

class TimeScaler;

// Shortens a stream player's buffers while it lags behind: one frame in every `interval` goes.
// Stereo drops frames outright; mono plays `interval` frames in the time of `interval` - 1
// without changing pitch. An interval of 0 passes the buffer (mono first hands back what the
// scaler still holds).
class AudioCatchUp
{
public:
    // For the stream's format word, at the codec's own rate.
    static std::unique_ptr<AudioCatchUp> forFormat(uint32_t format);

    virtual ~AudioCatchUp() = default;
    // Works in place on frames of the format; answers the frames kept. capacityBytes bounds what
    // the buffer can take.
    virtual int32_t process(uint8_t* samples, int32_t frames, int32_t interval, int32_t capacityBytes) = 0;
};

class FrameDropper final : public AudioCatchUp
{
public:
    explicit FrameDropper(int32_t bytesPerFrame) : bytesPerFrame_(bytesPerFrame) {}
    int32_t process(uint8_t* samples, int32_t frames, int32_t interval, int32_t capacityBytes) override;

private:
    int32_t bytesPerFrame_;
};

class TimeScaleCatchUp final : public AudioCatchUp
{
public:
    explicit TimeScaleCatchUp(int32_t sampleRate);
    ~TimeScaleCatchUp() override;
    int32_t process(uint8_t* samples, int32_t frames, int32_t interval, int32_t capacityBytes) override;

private:
    int32_t sampleRate_;
    int32_t interval_ = 0;
    std::unique_ptr<TimeScaler> scaler_;
    std::vector<int16_t> input_;
};

} // namespace media
