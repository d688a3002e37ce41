#pragma once

#include "media/video/VideoDecoder.h"

#include <cstdint>

namespace media {

namespace vp6 {
class VP6Codec;
}

// Codecs 4 (VP6) and 5 (VP6 with an alpha channel): a colour handle and, for codec 5, an alpha
// handle whose luma picture becomes the colour picture's alpha plane.
class VP6VideoDecoder final : public VideoDecoder
{
public:
    explicit VP6VideoDecoder(VideoPlayerHost* player);
    ~VP6VideoDecoder() override;

    int32_t codecIdAt(int32_t index) const override;
    // payload: frame type and codec, crop nibbles, frame data.
    int32_t decodeMessage(VideoOutput* video, const uint8_t* payload, int32_t length, int32_t flags) override;
    int32_t decodeFrame(VideoOutput* video, const uint8_t* data, int32_t length) override;
    bool isKeyFrame(VideoOutput* video, const uint8_t* data, int32_t length) override;
    const VideoFrameHandle* yuvSource() override;
    bool codecInfo(std::string& text) const override;

    // 1 when the picture was decoded and delivered; a refusal keeps the previous picture.
    int32_t decodePicture(VideoOutput* video, const uint8_t* data, int32_t length, bool alpha, bool hint, bool noUpload);

    vp6::VP6Codec* colourHandle() const { return colour_; }
    vp6::VP6Codec* alphaHandle() const { return alpha_; }
    int32_t displayWidth() const { return displayWidth_; }
    int32_t displayHeight() const { return displayHeight_; }

private:
    vp6::VP6Codec* colour_ = nullptr;
    vp6::VP6Codec* alpha_ = nullptr;
    int32_t displayWidth_ = 0;
    int32_t displayHeight_ = 0;
    int32_t cropX_ = -1;
    int32_t cropY_ = -1;
    int32_t multiCore_ = 2;
};

} // namespace media
