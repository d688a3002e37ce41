#include "media/video/vp6/VP6VideoDecoder.h"

#include "codecs/BitmapSink.h"
#include "media/video/YuvFrames.h"
#include "media/video/vp6/VP6Codec.h"

#include <thread>

namespace media {

VP6VideoDecoder::VP6VideoDecoder(VideoPlayerHost* player) : VideoDecoder(player)
{
    markGpuPathFailed();
}

VP6VideoDecoder::~VP6VideoDecoder()
{
    alpha_ = vp6::VP6Codec::destroy(alpha_);
    colour_ = vp6::VP6Codec::destroy(colour_);
}

int32_t VP6VideoDecoder::codecIdAt(int32_t index) const
{
    return index == 0 ? 4 : index == 1 ? 5 : -1;
}

bool VP6VideoDecoder::codecInfo(std::string& text) const
{
    text = "Software,VP6,On2,,";
    return true;
}

const VideoFrameHandle* VP6VideoDecoder::yuvSource()
{
    return colour_ ? colour_->frame() : nullptr;
}

int32_t VP6VideoDecoder::decodeMessage(VideoOutput* video, const uint8_t* payload, int32_t length, int32_t flags)
{
    if (!payload || length < 2 || payload[0] <= 15)
        return 0;
    cropX_ = payload[1] >> 4;
    cropY_ = payload[1] & 15;
    if (multiCore_ == 2)
        multiCore_ = std::thread::hardware_concurrency() >= 2 ? 1 : 0;
    return decodePicture(video, payload + 2, length - 2, (payload[0] & 15) == 5, true, flags & 1);
}

int32_t VP6VideoDecoder::decodeFrame(VideoOutput* video, const uint8_t* data, int32_t length)
{
    int32_t width = 0, height = 0;
    if (video && video->characterSize(width, height)) {
        displayWidth_ = width;
        displayHeight_ = height;
    }
    cropX_ = cropY_ = -1;
    return decodePicture(video, data, length, video && video->codecId() == 5, true, false);
}

bool VP6VideoDecoder::isKeyFrame(VideoOutput* video, const uint8_t* data, int32_t length)
{
    const bool alpha = video ? video->codecId() == 5 : alpha_ != nullptr;
    const int32_t at = alpha ? 3 : 0;
    return data && length > at && !(data[at] & 0x80);
}

int32_t VP6VideoDecoder::decodePicture(VideoOutput* video, const uint8_t* data, int32_t length, bool alpha, bool hint,
                                       bool noUpload)
{
    if (!data || length <= 0)
        return 0;
    const bool cropKnown = cropX_ >= 0 || cropY_ >= 0;
    const int32_t deblocking = video ? video->deblockingField() : -1;
    const uint8_t* colour = data;
    int32_t colourLength = length;
    if (!alpha) {
        alpha_ = vp6::VP6Codec::destroy(alpha_);
    } else {
        if (length < 3)
            return 0;
        const int32_t offset = data[0] << 16 | data[1] << 8 | data[2];
        if (length - 3 < offset)
            return 0;
        if (!alpha_ && !(alpha_ = vp6::VP6Codec::create()))
            return 0;
        if (deblocking >= 0)
            alpha_->setPostProcessing(deblocking, false);
        const uint8_t* alphaFrame = data + 3 + offset;
        const int32_t alphaLength = length - 3 - offset;
        if (cropKnown && alphaLength > 0 && !(alphaFrame[0] & 0x80)) {
            int32_t width = 0, height = 0;
            if (alpha_->probeHeader(alphaFrame, alphaLength, &width, &height))
                return 0;
            displayWidth_ = width - cropX_;
            displayHeight_ = height - cropY_;
        }
        if (alpha_->decode(alphaFrame, alphaLength))
            return 0;
        alpha_->fetchPicture(nullptr, displayWidth_, displayHeight_, nullptr, nullptr);
        colour = data + 3;
        colourLength = offset;
    }
    if (!colour_) {
        if (!(colour_ = vp6::VP6Codec::create()))
            return 0;
        colour_->setPostProcessing(-1, multiCore_ == 1);
        setColourSpace(0, false);
    }
    if (deblocking >= 0)
        colour_->setPostProcessing(deblocking, multiCore_ == 1);
    if (cropKnown && colourLength > 0 && !(colour[0] & 0x80)) {
        int32_t width = 0, height = 0;
        if (colour_->probeHeader(colour, colourLength, &width, &height))
            return 0;
        displayWidth_ = width - cropX_;
        displayHeight_ = height - cropY_;
    }
    if (video)
        prepareOutput(video, displayWidth_, displayHeight_, gpuHint(hint, displayWidth_, displayHeight_), alpha, 5);
    colour_->attachAlpha(alpha ? alpha_ : nullptr);
    codecs::BitmapSink* bitmap = video ? video->videoBitmap() : nullptr;
    if (colour_->decode(colour, colourLength))
        return 0;
    if (!bitmap || noUpload || bitmap->pixelFormat() == codecs::PixelFormat::Surface || !bitmap->hasPixels()) {
        if (colour_->fetchPicture(nullptr, displayWidth_, displayHeight_, nullptr, nullptr))
            return 0;
        if (!noUpload)
            uploadPicture(video);
    } else {
        bitmap->lockBits(true);
        PixelBufferDesc target;
        target.format = PixelBufferDesc::kArgb32;
        target.width = bitmap->width();
        target.height = bitmap->height();
        target.stride = bitmap->rowBytes();
        target.pixels = bitmap->pixels();
        const int32_t result = colour_->fetchPicture(target.pixels ? &target : nullptr, displayWidth_, displayHeight_,
                                                     nullptr, nullptr);
        if (result == 0)
            video->markBitmapChanged();
        bitmap->unlockBits();
        if (result)
            return 0;
    }
    countFrame();
    return 1;
}

} // namespace media
