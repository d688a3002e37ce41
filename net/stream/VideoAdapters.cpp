#include "net/stream/VideoAdapters.h"

#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonDecoder.h"
#include "media/video/sorenson/SorensonTransform.h"
#include "media/video/sorenson/SorensonVideoDecoder.h"
#include "media/video/vp6/VP6Codec.h"
#include "net/stream/PlanarFrame.h"
#include "net/stream/SampleQueues.h"
#include "net/stream/StreamVideoSink.h"

#include <mutex>
#include <new>

namespace net::stream {

namespace {

constexpr int32_t kDefaultWidth = 320;
constexpr int32_t kDefaultHeight = 240;

int32_t read16(const uint8_t* p)
{
    return p[0] << 8 | p[1];
}

} // namespace

VideoAdapter::~VideoAdapter()
{
    if (frameReady_ && format_.videoSink)
        format_.videoSink->releaseFrameImages(frame_);
}

bool VideoAdapter::getCapabilities(CapabilityRecord& capabilities)
{
    capabilities.flags = 2;
    capabilities.extra = 2;
    return true;
}

bool VideoAdapter::open(const StreamFormat& format, FormatDetails&)
{
    if (format.outputMode != 2 || format.audioFormat != kNoMedia)
        return false;
    format_ = format;
    displayFlags_ = format.displayFlags;
    return codecTest(format);
}

bool VideoAdapter::pushSample(StreamSample* sample, bool)
{
    if (sample->kind == StreamSample::kVideoFormatChange) {
        sample->release();
        return true;
    }
    if (frameReady_)
        return false;
    decode(*sample, frame_);
    frameReady_ = !frame_.empty();
    if (frameReady_)
        frame_.codedBytes = sample->length;
    sample->release();
    return true;
}

void VideoAdapter::endOfInput()
{
    if (format_.events)
        format_.events->inputDrained(kFailVideo);
}

void VideoAdapter::seek(int32_t time)
{
    if (format_.videoSink)
        format_.videoSink->releaseFrameImages(frame_);
    frame_ = FrameRecord();
    frameReady_ = false;
    showFrom_ = time;
}

bool VideoAdapter::getFrame(int32_t, FrameRecord& frame, bool)
{
    if (!frameReady_)
        return false;
    frame = frame_;
    frame_ = FrameRecord();
    frameReady_ = false;
    return true;
}

void VideoAdapter::releaseFrame(FrameRecord& frame)
{
    if (format_.videoSink)
        format_.videoSink->releaseFrameImages(frame);
}

void VideoAdapter::output(FrameRecord& frame, const PictureView& picture, int32_t width, int32_t height)
{
    if (width == 0 || height == 0) {
        width = picture.width;
        height = picture.height;
    }
    PlanarFrame* planes = format_.videoSink ? format_.videoSink->takePlanarFrame() : nullptr;
    if (!planes)
        return;
    planes->setColourParameters(frame.matrixIndex, false);
    if (!planes->copy(picture, width, height)) {
        FrameRecord lost;
        lost.planes = planes;
        format_.videoSink->releaseFrameImages(lost);
        return;
    }
    frame.planes = planes;
}

// --- Sorenson H.263 ---

SorensonAdapter::SorensonAdapter()
{
    std::lock_guard hold(media::sorensonCodecLock());
    holdsTables_ = media::sorenson::DequantTable::acquire();
}

SorensonAdapter::~SorensonAdapter()
{
    deleteDecoder();
    std::lock_guard hold(media::sorensonCodecLock());
    if (holdsTables_)
        media::sorenson::DequantTable::release();
}

void SorensonAdapter::deleteDecoder()
{
    delete decoder_;
    decoder_ = nullptr;
}

bool SorensonAdapter::getCodecInfo(std::string& text)
{
    text = "Software,Sorenson,Sorenson,,";
    return true;
}

bool SorensonAdapter::codecTest(const StreamFormat& format)
{
    if (format.videoCodec != kCodecSorenson || !holdsTables_)
        return false;
    int32_t width = format.width, height = format.height;
    if (width == 0 || height == 0) {
        width = kDefaultWidth;
        height = kDefaultHeight;
    }
    if (width > kMaxStreamPictureSide || height > kMaxStreamPictureSide)
        return false;
    deleteDecoder();
    decoder_ = media::sorenson::SorensonDecoder::create(width, height);
    return decoder_ != nullptr;
}

bool SorensonAdapter::decode(StreamSample& sample, FrameRecord& frame)
{
    using namespace media::sorenson;
    if (sample.length < 1 || sample.payload[0] < 16 || !decoder_)
        return false;
    const uint8_t* data = sample.payload + sample.headerLength;
    const int32_t length = sample.length - sample.headerLength;
    for (;;) {
        const int32_t setting = deblocking();
        decoder_->setPostFilterMode(setting == 0 ? kFilterByHeader : setting == 1 ? kFilterNever : kFilterAlways);
        int32_t type = 0, width = 0, height = 0;
        if (SorensonDecoder::probe(data, length, &type, &width, &height) != kDecodeOk)
            return false;
        FramePlanes planes;
        const int32_t result = decoder_->decodePicture(data, length, planes);
        if (result == kDecodeSizeChanged) {
            deleteDecoder();
            if (width > kMaxStreamPictureSide || height > kMaxStreamPictureSide) {
                if (format_.events)
                    format_.events->fail(kFailVideo, kPictureTooLarge);
                return false;
            }
            if (!(decoder_ = SorensonDecoder::create(width, height)))
                return false;
            continue;
        }
        if (result != kDecodeOk)
            return false;
        if (sample.decodeTime >= showFrom_) {
            PictureView picture;
            picture.planes[0] = planes.luma;
            picture.planes[1] = planes.cb;
            picture.planes[2] = planes.cr;
            picture.strides[0] = decoder_->lumaStride();
            picture.strides[1] = picture.strides[2] = decoder_->chromaStride();
            picture.width = decoder_->width();
            picture.height = decoder_->height();
            output(frame, picture, picture.width, picture.height);
            frame.width = picture.width;
            frame.height = picture.height;
            frame.time = sample.decodeTime;
        }
        ++framesCounted_;
        return true;
    }
}

// --- screen video ---

bool ScreenVideoAdapter::codecTest(const StreamFormat& format)
{
    return format.videoCodec == kCodecScreenVideo || format.videoCodec == kCodecScreenVideo2;
}

bool ScreenVideoAdapter::decode(StreamSample& sample, FrameRecord& frame)
{
    const uint8_t* data = sample.payload;
    const int32_t length = sample.length;
    if (!data || length <= 6 || data[0] < 16)
        return false;
    const int32_t width = read16(data + 1) & 0xfff;
    const int32_t height = read16(data + 3) & 0xfff;
    if (width == 0 || height == 0)
        return false;
    if (!grid_.configure(width, height, ((data[1] >> 4) + 1) * 16, ((data[3] >> 4) + 1) * 16))
        return false;
    if (grid_.decodeBlocks(data, length, data[0] & 15) < 0)
        return false;
    if (sample.decodeTime >= showFrom_ && format_.videoSink) {
        if (FrameBitmap* bitmap = format_.videoSink->takeBitmap(width, height)) {
            grid_.draw(bitmap->pixels, bitmap->rowBytes);
            frame.bitmap = bitmap;
            frame.width = width;
            frame.height = height;
            frame.time = sample.decodeTime;
        }
    }
    ++framesCounted_;
    return true;
}

// --- VP6 ---

VP6Adapter::~VP6Adapter()
{
    if (colour_)
        colour_->attachAlpha(nullptr);
    alpha_ = media::vp6::VP6Codec::destroy(alpha_);
    colour_ = media::vp6::VP6Codec::destroy(colour_);
}

bool VP6Adapter::getCodecInfo(std::string& text)
{
    text = "Software,VP6,On2,,";
    return true;
}

bool VP6Adapter::codecTest(const StreamFormat& format)
{
    if (format.videoCodec != kCodecVp6 && format.videoCodec != kCodecVp6Alpha)
        return false;
    hasAlpha_ = format.videoCodec == kCodecVp6Alpha;
    return true;
}

bool VP6Adapter::decode(StreamSample& sample, FrameRecord& frame)
{
    using media::vp6::VP6Codec;
    const uint8_t* payload = sample.payload;
    if (!payload || sample.length < 2)
        return false;
    horizontalAdjustment_ = payload[1] >> 4;
    verticalAdjustment_ = payload[1] & 15;
    const int32_t a = sample.length - 2;
    const uint8_t* colour = payload + 2;
    int32_t colourLength = a;
    const uint8_t* alpha = nullptr;
    int32_t alphaLength = 0;
    if (hasAlpha_) {
        if (a < 3)
            return false;
        const int32_t b = payload[2] << 16 | payload[3] << 8 | payload[4];
        if (a < b + 3)
            return false;
        colour = payload + 5;
        colourLength = b;
        alpha = colour + b;
        alphaLength = a - b - 3;
    }
    if (!colour_) {
        if (!(colour_ = VP6Codec::create()))
            return false;
        colour_->setPostProcessing(-1, false);
    }
    if (hasAlpha_ && !alpha_) {
        if (!(alpha_ = VP6Codec::create()))
            return false;
    }
    if (colourLength > 0 && !(colour[0] & 0x80)) {
        VP6Codec* reader = hasAlpha_ ? alpha_ : colour_;
        int32_t width = 0, height = 0;
        if (reader->probeHeader(hasAlpha_ ? alpha : colour, hasAlpha_ ? alphaLength : colourLength, &width, &height))
            return false;
        width_ = width - horizontalAdjustment_;
        height_ = height - verticalAdjustment_;
    }
    if (hasAlpha_) {
        alpha_->setPostProcessing(deblocking(), false);
        if (alpha_->decode(alpha, alphaLength) || alpha_->fetchPicture(nullptr, width_, height_, nullptr, nullptr))
            return false;
    }
    colour_->setPostProcessing(deblocking(), false);
    colour_->attachAlpha(hasAlpha_ ? alpha_ : nullptr);
    if (colour_->decode(colour, colourLength) || colour_->fetchPicture(nullptr, width_, height_, nullptr, nullptr))
        return false;
    const media::VideoFrameHandle* picture = colour_->frame();
    if (!picture || width_ <= 0 || height_ <= 0)
        return false;
    if (sample.decodeTime < showFrom_)
        return false;
    PictureView view;
    view.planes[0] = picture->planes->luma;
    view.planes[1] = picture->planes->cb;
    view.planes[2] = picture->planes->cr;
    view.planes[3] = hasAlpha_ ? picture->planes->alpha : nullptr;
    view.strides[0] = picture->lumaStride;
    view.strides[1] = view.strides[2] = picture->chromaStride;
    view.strides[3] = picture->alphaStride;
    view.width = picture->width;
    view.height = picture->height;
    output(frame, view, width_, height_);
    frame.width = width_;
    frame.height = height_;
    frame.time = sample.decodeTime;
    ++framesCounted_;
    return true;
}

MediaComponent* createVideoAdapter(int32_t codec)
{
    switch (codec) {
    case kCodecSorenson:
        return new (std::nothrow) SorensonAdapter;
    case kCodecScreenVideo:
    case kCodecScreenVideo2:
        return new (std::nothrow) ScreenVideoAdapter;
    case kCodecVp6:
    case kCodecVp6Alpha:
        return new (std::nothrow) VP6Adapter;
    default:
        return nullptr;
    }
}

} // namespace net::stream
