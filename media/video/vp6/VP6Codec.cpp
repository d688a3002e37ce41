#include "media/video/vp6/VP6Codec.h"

#include "media/video/vp6/VP6Decoder.h"

#include <new>

namespace media::vp6 {

VP6Codec* VP6Codec::create()
{
    VP6Codec* handle = new (std::nothrow) VP6Codec();
    if (!handle)
        return nullptr;
    handle->decoder_ = VP6Decoder::create(0, 0, false);
    handle->frame_.table = YuvToRgbTable::create(0, false);
    if (!handle->decoder_ || !handle->frame_.table) {
        delete handle;
        return nullptr;
    }
    handle->frame_.codecContext = handle;
    handle->frame_.planes = &handle->framePlanes_;
    return handle;
}

VP6Codec::~VP6Codec()
{
    YuvToRgbTable::destroy(frame_.table);
    delete decoder_;
}

VP6Codec* VP6Codec::destroy(VP6Codec* handle)
{
    delete handle;
    return nullptr;
}

int32_t VP6Codec::attachAlpha(VP6Codec* alpha)
{
    if (alpha) {
        alpha->decoder_->setLumaOnly(true);
        alphaStride_ = alpha->yStride_;
        planes_[3] = alpha->planes_[0];
    } else {
        alphaStride_ = 0;
        planes_[3] = nullptr;
    }
    framePlanes_.alpha = planes_[3];
    frame_.alphaStride = alphaStride_;
    return 0;
}

int32_t VP6Codec::setPostProcessing(int32_t type, bool automatic)
{
    if (type == postProcessingType_)
        return 0;
    postProcessingType_ = type == -1 ? 0 : type;
    if (type >= 1 && type <= 5) {
        postProcessingLevel_ = type - 1;
        postProcessingBudget_ = 0;
    } else {
        postProcessingLevel_ = 0;
        postProcessingBudget_ = automatic ? 140 : 70;
    }
    return 0;
}

int32_t VP6Codec::decode(const uint8_t* data, int32_t length)
{
    if (length < 0 || decoder_->decodeFrame(data, uint32_t(length)) != 0) {
        frameFailed_ = true;
        return kNoPicture;
    }
    frameFailed_ = false;
    return kOk;
}

namespace {

void clearPicture(uint8_t** planes, int32_t& width, int32_t& height, int32_t& yStride, int32_t& uvStride)
{
    planes[0] = planes[1] = planes[2] = nullptr;
    width = height = yStride = uvStride = 0;
}

} // namespace

int32_t VP6Codec::fetchPicture(const PixelBufferDesc* bitmap, int32_t displayWidth, int32_t displayHeight, VP6RowSink sink,
                               void* sinkContext)
{
    clearPicture(planes_, displayWidth_, displayHeight_, yStride_, uvStride_);
    framePlanes_ = VideoFramePlanes {nullptr, nullptr, nullptr, planes_[3]};
    frame_.width = frame_.height = 0;
    const VP6FrameBuffer* picture = decoder_->picture();
    if (frameFailed_ || !picture)
        return kNoPicture;
    decoder_->freeParked();
    if (sink) {
        uint8_t* const rows[4] = {picture->y, picture->u, picture->v, planes_[3]};
        sink(sinkContext, 0, picture->yHeight, rows, picture->yStride, picture->uvStride);
    }
    if (picture->yWidth < displayWidth || picture->yHeight < displayHeight)
        return kNoPicture;
    planes_[0] = picture->y;
    planes_[1] = picture->u;
    planes_[2] = picture->v;
    displayWidth_ = displayWidth;
    displayHeight_ = displayHeight;
    yStride_ = picture->yStride;
    uvStride_ = picture->uvStride;
    framePlanes_ = VideoFramePlanes {planes_[0], planes_[1], planes_[2], planes_[3]};
    frame_.width = displayWidth;
    frame_.height = displayHeight;
    frame_.lumaStride = yStride_;
    frame_.chromaStride = uvStride_;
    frame_.alphaStride = alphaStride_;
    if (bitmap && planes_[1] && VideoFrameHandle::toBitmap(&frame_, bitmap) != 0)
        return kConversionFailed;
    return kOk;
}

int32_t VP6Codec::probeHeader(const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    clearPicture(planes_, displayWidth_, displayHeight_, yStride_, uvStride_);
    if (!data || length <= 0 || !decoder_->parseHeader(data, uint32_t(length)))
        return kProbeRejected;
    if (width)
        *width = int32_t(decoder_->blockCols * 8);
    if (height)
        *height = int32_t(decoder_->blockRows * 8);
    return kOk;
}

int32_t VP6Codec::planes(uint8_t* out[4], int32_t* yStride, int32_t* uvStride, int32_t* alphaStride) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = planes_[i];
    if (yStride)
        *yStride = yStride_;
    if (uvStride)
        *uvStride = uvStride_;
    if (alphaStride)
        *alphaStride = alphaStride_;
    return 0;
}

} // namespace media::vp6
