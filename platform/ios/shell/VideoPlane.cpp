#include "platform/ios/shell/VideoPlane.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// One axis of the source: the cropped span [low, high] zoomed about its centre and panned.
void zoomedSpan(int32_t low, int32_t high, float zoom, float pan, int32_t& outLow, int32_t& outHigh)
{
    const double scale = zoom > 8 ? 0.125 : 1.0 / std::max(zoom, 1.0f);
    const double shift = std::clamp(double(pan), -1.0, 1.0);
    const double centre = (low + high) / 2.0, half = (high - low) / 2.0;
    outLow = int32_t(centre + (low - centre) * scale + half * (1 - scale) * shift);
    outHigh = int32_t(centre + (high - centre) * scale + half * (1 - scale) * shift);
}

// The letterbox fit of a source of size (sourceWidth, sourceHeight) into a width by height area,
// relative to the area's minimum corner.
VideoPlane::Rect letterbox(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height)
{
    if (double(width) / sourceWidth < double(height) / sourceHeight) {
        const int32_t fitHeight = int32_t(std::lround(double(width) / sourceWidth * sourceHeight));
        const int32_t top = (height - fitHeight) / 2;
        return {0, width, top, top + fitHeight};
    }
    const int32_t fitWidth = int32_t(std::lround(double(sourceWidth) * height / sourceHeight));
    const int32_t left = (width - fitWidth) / 2;
    return {left, left + fitWidth, 0, height};
}

} // namespace

void VideoPlane::mapIntoFullScreen(Rect& dest, const Rect& stage, uint32_t flags) const
{
    if (flags & kNoFullScreenMapping)
        return;
    const int64_t sourceWidth = stage.xMax - stage.xMin, sourceHeight = stage.yMax - stage.yMin;
    const Rect fit = letterbox(int32_t(sourceWidth), int32_t(sourceHeight), clipRect_.xMax - clipRect_.xMin,
                               clipRect_.yMax - clipRect_.yMin);
    const int64_t fitWidth = fit.xMax - fit.xMin, fitHeight = fit.yMax - fit.yMin;
    const auto mapX = [&](int32_t x) { return clipRect_.xMin + fit.xMin + int32_t(x * fitWidth / sourceWidth); };
    const auto mapY = [&](int32_t y) { return clipRect_.yMin + fit.yMin + int32_t(y * fitHeight / sourceHeight); };
    dest = {mapX(dest.xMin), mapX(dest.xMax), mapY(dest.yMin), mapY(dest.yMax)};
}

void VideoPlane::setFormat(bool hasInfo, int32_t code, float value)
{
    hasFormatInfo_ = hasInfo;
    formatValue_ = value;
    formatCode_ = (code >= 0 && code <= 3) || (code >= 16 && code <= 19) ? code & 3 : -1;
}

bool VideoPlane::formatCodeForIndex(int32_t index, int32_t& code)
{
    static constexpr int32_t kCodes[] = {0, 16, 1, 17, 2, 18, 3, 19};
    if (index < 0 || index > 7)
        return false;
    code = kCodes[index];
    return true;
}

void VideoPlane::setZoomAndPan(double zoomX, double zoomY, double panX, double panY)
{
    zoomX_ = float(zoomX);
    zoomY_ = float(zoomY);
    panX_ = float(panX);
    panY_ = float(panY);
}

void VideoPlane::setFrameSize(int32_t width, int32_t height)
{
    frameWidth_ = width;
    frameHeight_ = height;
}

int32_t VideoPlane::place(Rect& dest, Rect& source)
{
    const uint32_t flags = placementFlags();
    dest = viewport_;
    VideoPlaneOwner* view = owner();
    if (version_ == -1 || !view)
        return 0;
    if (!(flags & kKeepClip)) {
        const Rect client = view->clientRect();
        if (view->isFullScreen()) {
            offsetX_ = client.xMin - clipRect_.xMin;
            offsetY_ = client.yMin - clipRect_.yMin;
            if (clipRect_.xMin != kEmpty)
                clipRect_ = {0, clipRect_.xMax - clipRect_.xMin, 0, clipRect_.yMax - clipRect_.yMin};
        } else {
            clipRect_ = client;
            offsetX_ = offsetY_ = 0;
        }
    }
    const Rect stage = view->fullScreenSourceRect();
    if (stage.xMin != kEmpty && stage.xMax > stage.xMin && stage.yMax > stage.yMin && view->isFullScreen()
        && !view->hasGpuRenderer() && clipRect_.xMin != kEmpty)
        mapIntoFullScreen(dest, stage, flags);
    const std::array<int32_t, 4> crop = cropInsets();
    zoomedSpan(crop[0], frameWidth_ - crop[2], zoomX_, panX_, source.xMin, source.xMax);
    zoomedSpan(crop[1], frameHeight_ - crop[3], zoomY_, panY_, source.yMin, source.yMax);
    if (source.xMax <= source.xMin || source.yMax <= source.yMin)
        return 0;
    if (dest.xMax <= clipRect_.xMin || dest.yMax <= clipRect_.yMin || dest.xMin > clipRect_.xMax || dest.yMin > clipRect_.yMax)
        return 0;
    if (flags & kCropToClip) {
        const int64_t width = dest.xMax - dest.xMin, height = dest.yMax - dest.yMin;
        const int64_t sourceWidth = source.xMax - source.xMin, sourceHeight = source.yMax - source.yMin;
        if (dest.xMin < clipRect_.xMin) {
            source.xMin += int32_t(int64_t(clipRect_.xMin - dest.xMin) * sourceWidth / width);
            dest.xMin = clipRect_.xMin;
        }
        if (dest.xMax > clipRect_.xMax) {
            source.xMax -= int32_t(int64_t(dest.xMax - clipRect_.xMax) * sourceWidth / width);
            dest.xMax = clipRect_.xMax;
        }
        if (dest.yMin < clipRect_.yMin) {
            source.yMin += int32_t(int64_t(clipRect_.yMin - dest.yMin) * sourceHeight / height);
            dest.yMin = clipRect_.yMin;
        }
        if (dest.yMax > clipRect_.yMax) {
            source.yMax -= int32_t(int64_t(dest.yMax - clipRect_.yMax) * sourceHeight / height);
            dest.yMax = clipRect_.yMax;
        }
    }
    if (flags & kFlipInClip) {
        const int32_t top = clipRect_.yMax - dest.yMax;
        dest.yMax = clipRect_.yMax - dest.yMin;
        dest.yMin = top;
    }
    dest.xMin += offsetX_;
    dest.xMax += offsetX_;
    dest.yMin += offsetY_;
    dest.yMax += offsetY_;
    return 1;
}

int32_t VideoPlane::update(bool force)
{
    Rect dest, source;
    const int32_t result = place(dest, source);
    if (!force && dest == destRect_ && source == sourceRect_ && result == lastResult_ && version_ == appliedVersion_)
        return result;
    destRect_ = dest;
    sourceRect_ = source;
    lastResult_ = result;
    appliedVersion_ = version_;
    apply();
    return result;
}

void* VideoPlane::acquireBuffer(int32_t width, int32_t height)
{
    int32_t slot = -1;
    for (int32_t step = 0; step < bufferCount_; ++step) {
        const int32_t candidate = (current_ + 1 + step) % bufferCount_;
        if (!inUse_[size_t(candidate)]) {
            slot = candidate;
            break;
        }
    }
    if (slot < 0) {
        if (bufferCount_ >= kMaxBuffers)
            return nullptr;
        slot = bufferCount_++;
    }
    void*& buffer = buffers_[size_t(slot)];
    if (buffer)
        updateBuffer(buffer, width, height);
    else
        buffer = createBuffer(width, height);
    inUse_[size_t(slot)] = true;
    return buffer;
}

void* VideoPlane::bufferAt(int32_t index) const
{
    if (index == -1)
        index = (current_ + 1) % bufferCount_;
    if (index < 0 || index >= bufferCount_)
        return nullptr;
    return buffers_[size_t(index)];
}

void VideoPlane::releaseUnusedBuffers()
{
    for (int32_t slot = 0; slot < kMaxBuffers; ++slot) {
        if (!inUse_[size_t(slot)] && buffers_[size_t(slot)]) {
            destroyBuffer(buffers_[size_t(slot)]);
            buffers_[size_t(slot)] = nullptr;
        }
    }
}

void VideoPlane::resizeBuffers(int32_t width, int32_t height)
{
    for (int32_t slot = 0; slot < bufferCount_; ++slot) {
        void*& buffer = buffers_[size_t(slot)];
        if (buffer)
            updateBuffer(buffer, width, height);
        else
            buffer = createBuffer(width, height);
    }
    setFrameSize(width, height);
    current_ = -1;
}

} // namespace platform
