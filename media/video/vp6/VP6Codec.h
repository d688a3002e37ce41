#pragma once

#include "media/video/YuvFrames.h"

#include <cstdint>

namespace media::vp6 {

class VP6Decoder;

// Receives a fetched picture's rows: Y, U, V and alpha planes (alpha null without one).
using VP6RowSink = void (*)(void* context, int32_t firstRow, int32_t rows, uint8_t* const planes[4], int32_t yStride,
                            int32_t uvStride);

// The handle a video decoder drives: one VP6 decoder and the picture it last handed out. A second
// handle may decode a stream's alpha channel as a luma-only picture attached to the first.
class VP6Codec
{
public:
    enum : int32_t { kOk = 0, kProbeRejected = 5, kConversionFailed = 6, kNoPicture = 7 };

    // Null when memory runs out.
    static VP6Codec* create();
    // Returns null; a null handle is ignored.
    static VP6Codec* destroy(VP6Codec* handle);

    int32_t attachAlpha(VP6Codec* alpha);
    int32_t setPostProcessing(int32_t type, bool automatic);
    int32_t decode(const uint8_t* data, int32_t length);
    int32_t fetchPicture(const PixelBufferDesc* bitmap, int32_t displayWidth, int32_t displayHeight, VP6RowSink sink,
                         void* sinkContext);
    int32_t probeHeader(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);
    int32_t planes(uint8_t* out[4], int32_t* yStride, int32_t* uvStride, int32_t* alphaStride) const;

    // The picture as the conversions read it; valid after a successful fetch.
    const VideoFrameHandle* frame() const { return frame_.planes && frame_.planes->luma ? &frame_ : nullptr; }
    VP6Decoder* decoder() const { return decoder_; }
    int32_t postProcessingType() const { return postProcessingType_; }
    int32_t postProcessingLevel() const { return postProcessingLevel_; }
    int32_t postProcessingBudget() const { return postProcessingBudget_; }
    bool frameFailed() const { return frameFailed_; }

private:
    VP6Codec() = default;
    ~VP6Codec();

    VP6Decoder* decoder_ = nullptr;
    uint8_t* planes_[4] = {};
    int32_t displayWidth_ = 0, displayHeight_ = 0;
    int32_t yStride_ = 0, uvStride_ = 0, alphaStride_ = 0;
    int32_t postProcessingType_ = 0;
    int32_t postProcessingLevel_ = 0;
    int32_t postProcessingBudget_ = 70;
    bool frameFailed_ = false;
    VideoFramePlanes framePlanes_;
    VideoFrameHandle frame_;
};

} // namespace media::vp6
