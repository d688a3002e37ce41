#pragma once

#include <cstdint>
#include <vector>

namespace media {

class StreamMessage;

namespace sorenson {
struct SorensonEncoderHandle;
}

struct CameraSettings
{
    int32_t keyFrameInterval = 15;
    // Bytes per second; below 1 no limit.
    int32_t bandwidth = 0;
    // 1-100; below 1 the bandwidth sets the bytes of each frame.
    int32_t quality = 0;
};

// A captured picture: 3 (B, G, R) or 4 (B, G, R, ignored) bytes per pixel, rows top down unless
// bottom up.
struct CameraFrame
{
    CameraSettings settings;
    int32_t width = 0;
    int32_t height = 0;
    float frameRate = 15;
    const uint8_t* pixels = nullptr;
    int32_t bytesPerPixel = 4;
    bool bottomUp = false;
};

// Rates over about one frame rate's worth of the latest samples.
class BandwidthMeter
{
public:
    void reset();
    void add(int32_t bytes, float frameRate);
    double framesPerSecond() const;
    double bytesPerSecond() const;

private:
    struct Sample
    {
        int64_t milliseconds;
        int64_t bytes;
    };
    std::vector<Sample> samples_;
    int64_t lastMs_ = -1;
};

// The camera side's encoders: pictures in, video messages out.
class VideoEncoder
{
public:
    virtual ~VideoEncoder() = default;
    virtual int32_t codecId() const = 0;
    // A new video message (the caller releases it) or null when the frame is not sent.
    virtual StreamMessage* encode(const CameraFrame& frame, int32_t* activity) = 0;
};

// Codec 2 for the camera: recreated when the picture size or depth changes; frames beyond the
// bandwidth are dropped and the next one is a key frame.
class SorensonVideoEncoder final : public VideoEncoder
{
public:
    SorensonVideoEncoder() = default;
    ~SorensonVideoEncoder() override;
    SorensonVideoEncoder(const SorensonVideoEncoder&) = delete;
    SorensonVideoEncoder& operator=(const SorensonVideoEncoder&) = delete;

    int32_t codecId() const override { return 2; }
    StreamMessage* encode(const CameraFrame& frame, int32_t* activity) override;

    int32_t bytesPerFrame() const { return bytesPerFrame_; }
    int32_t codecQuality() const { return quality_; }
    const BandwidthMeter& meter() const { return meter_; }

private:
    void releaseCodec();

    int32_t width_ = -1;
    int32_t height_ = -1;
    int32_t bytesPerPixel_ = -1;
    sorenson::SorensonEncoderHandle* codec_ = nullptr;
    bool holdsTables_ = false;
    std::vector<uint8_t> output_;
    int64_t frameCounter_ = 0;
    int32_t cachedBandwidth_ = -1;
    int32_t cachedQuality_ = -1;
    int32_t bytesPerFrame_ = 0;
    int32_t quality_ = 0;
    int32_t activity_ = 0;
    BandwidthMeter meter_;
};

} // namespace media
