#include "media/video/VideoDecoder.h"

#include "codecs/BitmapSink.h"
#include "codecs/JobPool.h"
#include "display/render/DisplayContext.h"
#include "display/render/VideoUploadTarget.h"
#include "media/video/ScreenVideoDecoder.h"
#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonVideoDecoder.h"
#include "media/video/vp6/VP6VideoDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace media {

VideoActivity::VideoActivity(VideoDecoder* owner, VideoPlayerHost* player) : owner_(owner), player_(player)
{
    if (player_)
        player_->addActiveVideos(1);
}

void VideoActivity::set(bool activate, bool awaitKeyFrame)
{
    const uint32_t wanted = !activate ? kStopped : awaitKeyFrame ? kAwaitKey : kRunning;
    if (deferred_) {
        pending_ = wanted;
        return;
    }
    if (state_ == kStopped || state_ == kStoppedAwaitKey) {
        if (wanted == kStopped) {
            state_ = kStopped;
        } else if (wanted != kStoppedAwaitKey) {
            if (player_)
                player_->addActiveVideos(1);
            state_ = wanted;
        }
    } else if (wanted == kStopped) {
        if (player_)
            player_->addActiveVideos(-1);
        state_ = kStopped;
    }
}

void VideoActivity::setDeferred(bool deferred)
{
    if (deferred == deferred_)
        return;
    if (deferred) {
        pending_ = state_;
        deferred_ = true;
        return;
    }
    deferred_ = false;
    if (pending_ == kAwaitKey || pending_ == kRunning)
        set(true, true);
    else
        set(false, false);
}

bool VideoActivity::mayShow(const uint8_t* frame, int32_t length)
{
    switch (state_) {
    case kAwaitKey:
        if (!owner_->isKeyFrame(nullptr, frame, length))
            return false;
        state_ = kRunning;
        return true;
    case kStoppedAwaitKey:
        if (!player_ || player_->presentationFlags() == 0)
            return false;
        return owner_->isKeyFrame(nullptr, frame, length);
    default:
        return true;
    }
}

void VideoActivity::noteShown(bool shown)
{
    if (state_ == kStopped && shown)
        state_ = kStoppedAwaitKey;
}

VideoDecoder::VideoDecoder(VideoPlayerHost* player) : activity_(this, player), player_(player)
{
    std::fill(std::begin(rowKeys_), std::end(rowKeys_), -1);
    gpuPreferred_ = player ? !player->hasGpuRenderer() : false;
    setColourSpace(0, false);
}

VideoDecoder::~VideoDecoder()
{
    for (uint8_t* buffer : rowBuffers_)
        std::free(buffer);
    activity_.set(false, false);
}

void VideoDecoder::release()
{
    if (--refCount_ == 0)
        delete this;
}

bool VideoDecoder::codecInfo(std::string&) const
{
    return false;
}

bool VideoDecoder::preferGpuPath(int32_t width, int32_t height)
{
    int32_t screenWidth = 0, screenHeight = 0;
    if (player_)
        player_->screenPixelSize(screenWidth, screenHeight);
    const int64_t area = int64_t(screenWidth) * screenHeight;
    gpuPreferred_ = area + area / 10 < int64_t(width) * height;
    return gpuPreferred_;
}

const VideoFrameHandle* VideoDecoder::pictureSource()
{
    const VideoFrameHandle* source = yuvSource();
    // The codecs build their tables for BT.601 video range; the picture converts as the GPU
    // consumers are told it does. Only the player thread reconfigures, before any row is read.
    if (source && source->table)
        source->table->configure(int32_t(colourSpace_), fullRange_);
    return source;
}

bool VideoDecoder::gpuHint(bool hint, int32_t width, int32_t height)
{
    if (hint && !(player_ && player_->hasGpuRenderer()))
        return preferGpuPath(width, height);
    return hint;
}

bool VideoDecoder::prepareGpuTarget(VideoOutput* video, codecs::BitmapSink& bitmap, int32_t width, int32_t height, bool alpha)
{
    // Only a context whose renderer draws the targets keeps them.
    display::DisplayContext* context = video->displayContext();
    if (!context || gpuPathSuspended_ || context->kind() != 2)
        return false;
    if (bitmap.hasPixels())
        bitmap.releasePixels();
    if (video->boundDecoder() != this) {
        video->bindDecoder(this);
        ++outputBuilds_;
    }
    if (bitmap.pixelFormat() != codecs::PixelFormat::Surface || bitmap.width() != width || bitmap.height() != height) {
        bitmap.releasePixels();
        bitmap.createPixels(codecs::PixelFormat::Surface, width, height, nullptr);
        video->markBitmapChanged();
    }
    // An alpha target is not kept for opaque frames either: it would wait for an alpha plane.
    display::VideoUploadTarget* kept = textureTarget_.get();
    if (kept && (kept->width() != width || kept->height() != height || !kept->matches() || alpha != kept->supportsAlpha()))
        textureTarget_.reset();
    if (!textureTarget_ && width > 0 && height > 0) {
        const uint32_t flags = display::VideoUploadTarget::kVideo | (alpha ? display::VideoUploadTarget::kAlphaPlane : 0);
        textureTarget_ = context->createVideoTarget(width, height, flags);
        if (!textureTarget_) {
            // The bitmap path for the rest of the decoder's life.
            gpuPathSuspended_ = gpuPathFailed_ = true;
            bitmap.releasePixels();
        }
    }
    if (textureTarget_ || width == 0 || height == 0) {
        video->showVideoTarget(textureTarget_);
        alphaFrame_ = alpha;
        if (renderStatePending_)
            sendRenderState(video);
        return true;
    }
    return false;
}

void VideoDecoder::prepareOutput(VideoOutput* video, int32_t width, int32_t height, bool useGpu, bool alpha, int32_t format)
{
    pictureSource();
    if (!video)
        return;
    codecs::BitmapSink* bitmap = video->videoBitmap();
    if (!bitmap)
        return;
    if (width > kMaxFrameSide || height > kMaxFrameSide) {
        if (bitmap->hasPixels())
            bitmap->releasePixels();
        return;
    }
    noGpuTarget_ = false;
    if (useGpu && prepareGpuTarget(video, *bitmap, width, height, alpha))
        return;
    if (textureTarget_) {
        textureTarget_.reset();
        video->showVideoTarget(nullptr);
    }
    if (video->boundDecoder() != this && !alpha) {
        video->bindDecoder(this);
        ++outputBuilds_;
    }
    // Off the GPU path the bitmap holds real pixels: a format-6 placeholder is always made again.
    const bool surface = bitmap->pixelFormat() == codecs::PixelFormat::Surface;
    const bool rebuild = (!bitmap->hasPixels() && (!surface || alpha)) || bitmap->width() != width ||
                         bitmap->height() != height || surface || alphaFrame_ != alpha;
    if (!rebuild) {
        if (renderStatePending_)
            sendRenderState(video);
        return;
    }
    addRef();
    ++outputBuilds_;
    video->markBitmapChanged();
    bitmap->releasePixels();
    if (video->boundDecoder() != this)
        video->bindDecoder(this);
    if (bitmap->createPixels(codecs::PixelFormat(format), width, height, nullptr)) {
        bitmap->lockBits(true);
        if (uint8_t* pixels = bitmap->pixels())
            std::memset(pixels, 0, size_t(bitmap->rowBytes()) * height);
        bitmap->unlockBits();
    }
    bitmap->setHasAlpha(alpha);
    alphaFrame_ = alpha;
    // A new bitmap is a new way of drawing the frames.
    sendRenderState(video);
    release();
}

bool VideoDecoder::uploadPicture(VideoOutput* video)
{
    display::VideoUploadTarget* target = textureTarget_.get();
    const VideoFrameHandle* source = pictureSource();
    if (!target || !source)
        return false;
    VideoFramePlanes planes;
    int32_t lumaStride = 0, chromaStride = 0, alphaStride = 0;
    VideoFrameHandle::getPlanes(source, &planes, &lumaStride, &chromaStride, &alphaStride);
    if (!planes.luma || !planes.cb || !planes.cr || source->width <= 0 || source->height <= 0)
        return false;
    if (!target->beginUpload())
        return false;
    const uint8_t* const rows[4] = {planes.luma, planes.cb, planes.cr, planes.alpha};
    codecs::BitmapSink* bitmap = video ? video->videoBitmap() : nullptr;
    const int32_t height = bitmap ? std::min(bitmap->height(), source->height) : source->height;
    target->uploadRegion(rows, 0, height, lumaStride, chromaStride, alphaStride);
    target->endUpload();
    target->setColourMode((colourSpace_ <= 3 ? int32_t(colourSpace_) : 0) + (fullRange_ ? 16 : 0));
    if (video)
        video->markBitmapChanged();
    return true;
}

void VideoDecoder::detachOutputs(VideoOutput* video)
{
    if (!textureTarget_)
        return;
    textureTarget_.reset();
    if (!video)
        return;
    // The placeholder shows nothing without its target until the next frame makes the output again.
    video->showVideoTarget(nullptr);
    video->markBitmapChanged();
}

void VideoDecoder::sendRenderState(VideoOutput* video)
{
    if (!video)
        return;
    renderStatePending_ = false;
    std::string text;
    const bool withCodec = video->showsCodecInfo() && codecInfo(text);
    video->dispatchRenderState("software", withCodec ? &text : nullptr);
}

int32_t VideoDecoder::convertTo32(codecs::BitmapSink* bitmap)
{
    const VideoFrameHandle* source = pictureSource();
    if (!source || !bitmap)
        return 0;
    if (!bitmap->hasPixels() && bitmap->pixelFormat() != codecs::PixelFormat::Surface)
        bitmap->ensureDecoded();
    bitmap->lockBits(true);
    uint8_t* pixels = bitmap->pixels();
    const int32_t height = std::min(bitmap->height(), source->height);
    const int32_t width = std::min(bitmap->width(), source->width);
    if (pixels && height > 0 && width > 0) {
        codecs::JobPool* pool = player_ ? player_->jobPool() : nullptr;
        int threads[15];
        int reserved = 0;
        if (pool && player_->useWorkerThreads() && bitmap->height() >= 480)
            reserved = pool->reserveThreads(15, threads, false);
        const int32_t band = height / (reserved + 1);
        YuvBandJob jobs[16];
        for (int i = 0; i <= reserved; ++i)
            jobs[i] = {pixels, bitmap->rowBytes(), width, source, i * band, i == reserved ? height : (i + 1) * band};
        for (int i = 0; i < reserved; ++i)
            pool->startJob(threads[i], convertYuvBand, &jobs[i]);
        convertYuvBand(&jobs[reserved]);
        for (int i = 0; i < reserved; ++i)
            pool->waitDone(threads[i]);
    }
    bitmap->unlockBits();
    return 1;
}

int32_t VideoDecoder::convertTo16(codecs::BitmapSink* bitmap)
{
    const VideoFrameHandle* source = pictureSource();
    if (!source || !bitmap)
        return 0;
    bitmap->ensureDecoded();
    bitmap->lockBits(true);
    if (uint8_t* pixels = bitmap->pixels()) {
        for (int32_t i = 0; i < bitmap->height(); ++i)
            VideoFrameHandle::readRow16(source, 0, i << 16, bitmap->width(),
                                        reinterpret_cast<uint16_t*>(pixels + int64_t(i) * bitmap->rowBytes()), 5);
    }
    bitmap->unlockBits();
    return 1;
}

int32_t VideoDecoder::convertRow32(int32_t x, int32_t y, int32_t count, uint32_t* out)
{
    const VideoFrameHandle* source = yuvSource();
    if (!source)
        return 0;
    VideoFrameHandle::readRow32(source, x, y, count, out);
    return 1;
}

int32_t VideoDecoder::pixel32(int32_t x, int32_t y, uint32_t* out)
{
    const VideoFrameHandle* source = yuvSource();
    if (!source)
        return 0;
    VideoFrameHandle::readPixel32(source, x >> 16, y >> 16, out);
    return 1;
}

int32_t VideoDecoder::convertRow16(int32_t x, int32_t y, int32_t count, uint16_t* out, bool rgb565)
{
    const VideoFrameHandle* source = yuvSource();
    if (!source)
        return 0;
    VideoFrameHandle::readRow16(source, x, y, count, out, rgb565 ? 5 : 4);
    return 1;
}

int32_t VideoDecoder::pixel16(int32_t x, int32_t y, uint16_t* out, bool rgb565)
{
    const VideoFrameHandle* source = yuvSource();
    if (!source)
        return 0;
    VideoFrameHandle::readPixel16(source, x >> 16, y >> 16, out, rgb565 ? 5 : 4);
    return 1;
}

uint8_t* VideoDecoder::rowBuffer(int32_t size, int32_t threadIndex)
{
    const int32_t slot = threadIndex + 1;
    if (slot < 0 || slot >= kRowSlots || size < 0)
        std::abort();
    if (rowCapacities_[slot] < size || !rowBuffers_[slot]) {
        std::free(rowBuffers_[slot]);
        rowBuffers_[slot] = static_cast<uint8_t*>(std::malloc(std::max(size, 1)));
        if (!rowBuffers_[slot])
            std::abort();
        rowCapacities_[slot] = size;
        rowKeys_[slot] = -1;
        rowWidths_[slot] = 0;
    }
    return rowBuffers_[slot];
}

int32_t VideoDecoder::rowCached(int32_t key, int32_t width, int32_t threadIndex)
{
    const int32_t slot = threadIndex + 1;
    if (key != -1 && rowKeys_[slot] == key && rowWidths_[slot] >= width)
        return 0;
    rowKeys_[slot] = key;
    rowWidths_[slot] = width;
    return 1;
}

void multiplyMatrix3(float a[9], const float b[9])
{
    float out[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(a, out, sizeof out);
}

void VideoDecoder::setColourSpace(uint32_t id, bool full)
{
    float kr = 0.299f, kb = 0.114f;
    switch (id) {
    case 1: kr = 0.2126f; kb = 0.0722f; break;
    case 2: kr = 0.212f; kb = 0.087f; break;
    case 3: kr = 0.30f; kb = 0.11f; break;
    default: break;
    }
    const float luma = full ? 1.0f : 1.1643835f;
    const double chroma = full ? 1.0 : 1.1383928571428572;
    float m[9] = {};
    m[0] = m[3] = m[6] = luma;
    m[1] = float(chroma * double(2.0f - 2.0f * kb));
    m[8] = float(chroma * double(2.0f - 2.0f * kr));
    const float g = 1.0f - kr - kb;
    if (g != 0) {
        const double inverse = 1.0 / g;
        m[4] = float(-(double(kb) * m[1]) * inverse);
        m[5] = float(-(double(kr) * m[8]) * inverse);
    }
    static const float primaries[3][9] = {
        {0.4306f, 0.3415f, 0.1783f, 0.2220f, 0.7066f, 0.0713f, 0.0202f, 0.1296f, 0.9391f},
        {0.4125f, 0.3576f, 0.1804f, 0.2127f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9503f},
        {0.3936f, 0.3652f, 0.1916f, 0.2124f, 0.7010f, 0.0865f, 0.0187f, 0.1119f, 0.9582f},
    };
    static const float xyzToRgb[9] = {3.2405f, -1.5371f, -0.4985f, -0.9683f, 1.8760f, 0.0416f, 0.0556f, -0.2040f, 1.0572f};
    if (id <= 3)
        multiplyMatrix3(m, primaries[id == 0 ? 0 : id == 1 ? 1 : 2]);
    multiplyMatrix3(m, xyzToRgb);
    std::memcpy(matrix_, m, sizeof m);
    colourSpace_ = id;
    fullRange_ = full;
    lumaOffset_ = full ? 0 : 16;
}

VideoDecoder* createVideoDecoder(VideoOutput* video, VideoPlayerHost* player)
{
    if (!video)
        return nullptr;
    VideoDecoder* decoder = nullptr;
    switch (video->codecId()) {
    case 2: decoder = new SorensonVideoDecoder(player); break;
    // Version 2 shares the version 1 decoder; without it such streams would stay blank.
    case 3:
    case 6: decoder = new ScreenVideoDecoder(player); break;
    case 4:
    case 5: decoder = new VP6VideoDecoder(player); break;
    default: return nullptr;
    }
    video->bindDecoder(decoder);
    return decoder;
}

} // namespace media
