#pragma once

#include "media/video/ScreenVideoDecoder.h"
#include "net/stream/MediaComponent.h"

#include <cstdint>
#include <string>

namespace media::sorenson {
class SorensonDecoder;
}
namespace media::vp6 {
class VP6Codec;
}

namespace net::stream {

struct PictureView;

// The software video decoders of a stream's pipeline: each holds at most one decoded frame, which
// pushSample refuses to overwrite until getFrame has taken it.
class VideoAdapter : public MediaComponent
{
public:
    bool getCapabilities(CapabilityRecord& capabilities) override;
    bool open(const StreamFormat& format, FormatDetails& details) override;
    bool pushSample(StreamSample* sample, bool flag = false) override;
    void endOfInput() override;
    void setDisplayFlags(uint8_t flags) override { displayFlags_ = flags; }
    void seek(int32_t time) override;
    bool getFrame(int32_t time, FrameRecord& frame, bool exact) override;
    void releaseFrame(FrameRecord& frame) override;

    // Frames decoded (Sorenson and screen video) or delivered (VP6).
    int32_t framesCounted() const { return framesCounted_; }
    int32_t showFrom() const { return showFrom_; }

protected:
    ~VideoAdapter() override;

    // False when the sample gave no frame for the record.
    virtual bool decode(StreamSample& sample, FrameRecord& frame) = 0;
    virtual bool codecTest(const StreamFormat& format) = 0;

    // Bits 1-3 of the display flags.
    int32_t deblocking() const { return (displayFlags_ >> 1) & 7; }
    // The picture into the record as planes of its own.
    void output(FrameRecord& frame, const PictureView& picture, int32_t width, int32_t height);

    StreamFormat format_;
    uint8_t displayFlags_ = 0;
    int32_t showFrom_ = 0;
    int32_t framesCounted_ = 0;

private:
    FrameRecord frame_;
    bool frameReady_ = false;
};

class SorensonAdapter final : public VideoAdapter
{
public:
    SorensonAdapter();
    bool getCodecInfo(std::string& text) override;
    const media::sorenson::SorensonDecoder* decoder() const { return decoder_; }

private:
    ~SorensonAdapter() override;
    bool decode(StreamSample& sample, FrameRecord& frame) override;
    bool codecTest(const StreamFormat& format) override;
    void deleteDecoder();

    media::sorenson::SorensonDecoder* decoder_ = nullptr;
    bool holdsTables_ = false;
};

class ScreenVideoAdapter final : public VideoAdapter
{
public:
    const media::ScreenBlockGrid& grid() const { return grid_; }

private:
    ~ScreenVideoAdapter() override = default;
    bool decode(StreamSample& sample, FrameRecord& frame) override;
    bool codecTest(const StreamFormat& format) override;

    media::ScreenBlockGrid grid_;
};

class VP6Adapter final : public VideoAdapter
{
public:
    bool getCodecInfo(std::string& text) override;
    int32_t decodedWidth() const { return width_; }
    int32_t decodedHeight() const { return height_; }

private:
    ~VP6Adapter() override;
    bool decode(StreamSample& sample, FrameRecord& frame) override;
    bool codecTest(const StreamFormat& format) override;

    media::vp6::VP6Codec* colour_ = nullptr;
    media::vp6::VP6Codec* alpha_ = nullptr;
    int32_t horizontalAdjustment_ = 0;
    int32_t verticalAdjustment_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool hasAlpha_ = false;
};

// The software adapter for a video codec id, or null for codecs only the platform decodes.
MediaComponent* createVideoAdapter(int32_t codec);

} // namespace net::stream
