#include "platform/ios/shell/SoftwareVideoPlane.h"

#include "codecs/JobPool.h"
#include "codecs/YuvCoefficients.h"
#include "display/bitmap/SBitmapCore.h"
#include "gc/GCHeap.h"
#include "player/ScopedLock.h"
#include "player/core/CTGlobals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

constexpr double kBt709BlueFactor = 1.8556;
constexpr double kSmpte240BlueFactor = 1.826;
constexpr double kFactorTolerance = 0.0001;
// Debug marks: rows 1-4 at pixels 1-4 and width-5 to width-2.
constexpr int32_t kMarkMinWidth = 6;
constexpr int32_t kMarkMinHeight = 5;

void addPressure(uint64_t bytes)
{
    if (gc::GCHeap* heap = gc::GCHeap::instance())
        heap->addExternalPressure(bytes);
}

void removePressure(uint64_t bytes)
{
    if (gc::GCHeap* heap = gc::GCHeap::instance())
        heap->removeExternalPressure(bytes);
}

uint64_t pixelBytes(const display::SBitmapCore& bitmap)
{
    return bitmap.hasPixels() ? uint64_t(bitmap.height()) * uint64_t(bitmap.rowBytes()) : 0;
}

// Unlocks, releases and deletes a bitmap nobody draws any more.
void destroyBitmap(display::SBitmapCore* bitmap)
{
    if (!bitmap)
        return;
    removePressure(pixelBytes(*bitmap));
    while (bitmap->lockCount() > 0)
        bitmap->unlockBits();
    bitmap->releasePixels(true);
    delete bitmap;
}

} // namespace

// ---- Frames ----

SoftwareVideoFrame::SoftwareVideoFrame(SoftwareVideoPlane& plane, int32_t width, int32_t height) : plane_(plane)
{
    setSize(width, height);
}

SoftwareVideoFrame::~SoftwareVideoFrame()
{
    player::ScopedLock hold(plane_.lock());
    releaseBitmap();
}

void SoftwareVideoFrame::releaseBitmap()
{
    if (bitmap_ && !plane_.markHandedOut(bitmap_))
        destroyBitmap(bitmap_);
    bitmap_ = nullptr;
}

bool SoftwareVideoFrame::setSize(int32_t width, int32_t height)
{
    player::ScopedLock hold(plane_.lock());
    if (width == frameWidth_ && height == frameHeight_ && bitmap_)
        return true;
    // A bitmap the renderer holds stays whole until the next hand-out.
    if (bitmap_ && plane_.markHandedOut(bitmap_))
        bitmap_ = nullptr;
    if (!bitmap_)
        bitmap_ = new display::SBitmapCore();
    if (bitmap_->hasPixels()) {
        removePressure(pixelBytes(*bitmap_));
        while (bitmap_->lockCount() > 0)
            bitmap_->unlockBits();
        bitmap_->releasePixels(true);
    }
    if (width > 0 && height > 0) {
        yuvOpen = false;
        if (bitmap_->createPixels(display::SBitmapCore::Premultiplied32, width, height, nullptr, false, true)) {
            bitmap_->pixelsChanged();
            bitmap_->lockBits(true);
            addPressure(pixelBytes(*bitmap_));
        }
        ready = false;
        copiesDirty = false;
    }
    frameWidth_ = width;
    frameHeight_ = height;
    return true;
}

bool SoftwareVideoFrame::makePixelsPresent()
{
    return bitmap_ && bitmap_->pixels();
}

void SoftwareVideoFrame::chooseConversion()
{
    double factor = plane_.blueFactor();
    const bool fullRange = plane_.lumaOffset() == 0;
    if (!fullRange)
        factor *= 224.0 / 255.0;
    const int32_t index = std::abs(factor - kBt709BlueFactor) < kFactorTolerance     ? 1
                          : std::abs(factor - kSmpte240BlueFactor) < kFactorTolerance ? 2
                                                                                      : 0;
    table_.configure(index, fullRange);
}

void SoftwareVideoFrame::convertBand(void* data)
{
    const auto* band = static_cast<const Band*>(data);
    SoftwareVideoFrame& frame = *band->frame;
    display::SBitmapCore& bitmap = *frame.bitmap_;
    media::YuvBandJob job {bitmap.pixels(), bitmap.rowBytes(), frame.frameWidth_, &frame.picture_, band->first, band->end};
    media::convertYuvBand(&job);
}

bool SoftwareVideoFrame::convertRows(const uint8_t* const planes[3], int32_t first, int32_t count, int32_t strideY, int32_t strideUV)
{
    const int32_t rows = std::min(count, frameHeight_ - first);
    if (rows <= 0)
        return true;
    if (!makePixelsPresent() || !yuvOpen)
        return true;
    chooseConversion();
    planes_ = {const_cast<uint8_t*>(planes[0]), const_cast<uint8_t*>(planes[1]), const_cast<uint8_t*>(planes[2]), nullptr};
    picture_.table = &table_;
    picture_.width = frameWidth_;
    picture_.height = frameHeight_;
    picture_.planes = &planes_;
    picture_.lumaStride = strideY;
    picture_.chromaStride = strideUV;
    const int32_t end = first + rows;
    int32_t threads[SoftwareVideoPlane::kMaxHelpers];
    int32_t helpers = 0;
    codecs::JobPool* pool = plane_.pool();
    if (rows >= SoftwareVideoPlane::kBandMinRows && pool)
        helpers = pool->reserveThreads(SoftwareVideoPlane::kMaxHelpers, threads, true);
    Band bands[SoftwareVideoPlane::kMaxHelpers + 1];
    const int32_t bandRows = rows / (helpers + 1);
    for (int32_t i = 0; i < helpers; ++i) {
        bands[i] = {this, first + i * bandRows, first + (i + 1) * bandRows};
        pool->startJob(threads[i], convertBand, &bands[i]);
    }
    bands[helpers] = {this, first + helpers * bandRows, end};
    convertBand(&bands[helpers]);
    for (int32_t i = 0; i < helpers; ++i)
        pool->waitDone(threads[i]);
    copiesDirty = true;
    return true;
}

bool SoftwareVideoFrame::copyRgb(const uint8_t* source, int32_t stride, bool is24Bit)
{
    if (!makePixelsPresent())
        return true;
    uint8_t* row = bitmap_->pixels();
    for (int32_t y = 0; y < frameHeight_; ++y, source += stride, row += bitmap_->rowBytes()) {
        if (!is24Bit) {
            std::memcpy(row, source, size_t(frameWidth_) * 4);
            continue;
        }
        for (int32_t x = 0; x < frameWidth_; ++x)
            std::memcpy(row + x * 4, source + x * 3, 3);
    }
    return true;
}

void SoftwareVideoFrame::beginYuvFrame(int64_t tag)
{
    player::ScopedLock hold(plane_.lock());
    yuvOpen = true;
    frameTag = tag;
}

void SoftwareVideoFrame::setTag(int64_t tag)
{
    player::ScopedLock hold(plane_.lock());
    frameTag = tag;
}

void SoftwareVideoFrame::cancelFrame()
{
    player::ScopedLock hold(plane_.lock());
    yuvOpen = false;
}

void SoftwareVideoFrame::openForWriting(const VideoPlane::Rect& rect, uint8_t*& pixels, int32_t& stride)
{
    player::ScopedLock hold(plane_.lock());
    yuvOpen = false;
    pixels = nullptr;
    stride = 0;
    if (!makePixelsPresent())
        return;
    stride = bitmap_->rowBytes();
    pixels = bitmap_->pixels() + rect.xMin * 4 + rect.yMin * stride;
}

void SoftwareVideoFrame::endFrame()
{
    player::ScopedLock hold(plane_.lock());
    // Frames too small for the marks go without them rather than be written outside.
    if (plane_.forcesSoftwareVideo() && makePixelsPresent() && frameWidth_ >= kMarkMinWidth && frameHeight_ >= kMarkMinHeight) {
        static constexpr uint8_t kBlue[4] = {0xFF, 0x00, 0x00, 0xFF};
        for (int32_t y = 1; y <= 4; ++y) {
            uint8_t* row = bitmap_->pixels() + y * bitmap_->rowBytes();
            for (int32_t x = 1; x <= 4; ++x)
                std::memcpy(row + x * 4, kBlue, 4);
            for (int32_t x = frameWidth_ - 5; x <= frameWidth_ - 2; ++x)
                std::memcpy(row + x * 4, kBlue, 4);
        }
    }
    ready = true;
    frameTag = 0;
    secondTag = 0;
}

bool SoftwareVideoFrame::drawFrame(const DecodedFrameRecord* record)
{
    if (!record)
        return false;
    if (record->formatCode != plane_.formatCode() || (plane_.lumaOffset() == 0) != record->fullRange)
        plane_.setFormat(record->formatCode, record->fullRange);
    beginYuvFrame(0);
    convertRows(record->planes, 0, frameHeight_, record->strideY, record->strideUV);
    endFrame();
    return true;
}

display::SBitmapCore* SoftwareVideoFrame::takeBitmap()
{
    if (copiesDirty && bitmap_) {
        copiesDirty = false;
        bitmap_->deleteCopies();
    }
    return bitmap_;
}

// ---- The plane ----

SoftwareVideoPlane::SoftwareVideoPlane(VideoPlaneOwner* owner, const player::CTGlobals* globals, codecs::JobPool* pool)
    : owner_(owner), globals_(globals), pool_(pool)
{
    lock_.initMutex();
}

SoftwareVideoPlane::~SoftwareVideoPlane()
{
    for (int32_t slot = 0; slot < bufferCount(); ++slot) {
        setInUse(slot, false);
    }
    releaseUnusedBuffers();
    releaseDecodeFrames();
    releasePending(shown_);
    releasePending(decode_);
    lock_.destroyMutex();
}

void SoftwareVideoPlane::setFormat(int32_t code, bool fullRange)
{
    player::ScopedLock hold(lock_);
    lumaOffset_ = fullRange ? 0 : 16;
    VideoPlane::setFormat(false, code, lumaOffset_);
    const double kb = codecs::yuvCoefficients(code).kb;
    blueFactor_ = 2 * (1 - kb) * (fullRange ? 1.0 : 255.0 / 224.0);
}

bool SoftwareVideoPlane::forcesSoftwareVideo() const
{
    return globals_ && globals_->forceSoftwareVideo;
}

bool SoftwareVideoPlane::markHandedOut(display::SBitmapCore* bitmap)
{
    bool handed = false;
    for (HandedOut* out : {&shown_, &decode_}) {
        if (out->bitmap == bitmap) {
            out->releasePending = true;
            handed = true;
        }
    }
    return handed;
}

void SoftwareVideoPlane::releasePending(HandedOut& handed)
{
    if (handed.releasePending)
        destroyBitmap(handed.bitmap);
    if (handed.releasePending)
        handed.bitmap = nullptr;
    handed.releasePending = false;
}

display::SBitmapCore* SoftwareVideoPlane::handOut(HandedOut& handed, SoftwareVideoFrame* frame)
{
    releasePending(handed);
    handed.bitmap = frame ? frame->takeBitmap() : nullptr;
    return handed.bitmap;
}

display::SBitmapCore* SoftwareVideoPlane::takeShownBitmap()
{
    player::ScopedLock hold(lock_);
    const int32_t slot = current();
    auto* frame = slot >= 0 && slot < bufferCount() ? static_cast<SoftwareVideoFrame*>(bufferAt(slot)) : nullptr;
    return handOut(shown_, frame);
}

bool SoftwareVideoPlane::readShownPicture(const std::function<void(const ShownPicture&)>& use) const
{
    player::ScopedLock hold(lock_);
    const int32_t slot = current();
    const auto* frame = hasFrame_ && isActive() && slot >= 0 && slot < bufferCount() ? static_cast<const SoftwareVideoFrame*>(bufferAt(slot))
                                                                                     : nullptr;
    display::SBitmapCore* bitmap = frame ? frame->bitmap() : nullptr;
    if (!bitmap || !bitmap->pixels())
        return false;
    use({bitmap->pixels(), bitmap->width(), bitmap->height(), ptrdiff_t(bitmap->rowBytes()), sourceRect(), destRect(), shownSerial_});
    return true;
}

bool SoftwareVideoPlane::showBuffer(SoftwareVideoFrame* frame)
{
    player::ScopedLock hold(lock_);
    for (int32_t slot = 0; slot < bufferCount(); ++slot) {
        if (!frame || bufferAt(slot) != frame)
            continue;
        setCurrent(slot);
        hasFrame_ = true;
        ++shownSerial_;
        if (frame->frameWidth() != shownWidth_ || frame->frameHeight() != shownHeight_) {
            shownWidth_ = frame->frameWidth();
            shownHeight_ = frame->frameHeight();
            setFrameSize(shownWidth_, shownHeight_);
            update(false);
        }
        return true;
    }
    return false;
}

bool SoftwareVideoPlane::showPicture(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes)
{
    if (width <= 0 || height <= 0)
        return false;
    const int32_t shown = current();
    auto* frame = static_cast<SoftwareVideoFrame*>(acquireBuffer(width, height));
    if (!frame)
        return false;
    frame->copyRgb(pixels, int32_t(rowBytes), false);
    if (!showBuffer(frame))
        return false;
    if (shown >= 0 && shown != current()) {
        player::ScopedLock hold(lock_);
        setInUse(shown, false);
    }
    return true;
}

void SoftwareVideoPlane::releaseBuffer(SoftwareVideoFrame* frame)
{
    player::ScopedLock hold(lock_);
    for (int32_t slot = 0; slot < kMaxBuffers; ++slot)
        if (slot < bufferCount() && bufferAt(slot) == frame)
            setInUse(slot, false);
}

void* SoftwareVideoPlane::createBuffer(int32_t width, int32_t height)
{
    player::ScopedLock hold(lock_);
    return new SoftwareVideoFrame(*this, width, height);
}

void SoftwareVideoPlane::updateBuffer(void* buffer, int32_t width, int32_t height)
{
    player::ScopedLock hold(lock_);
    static_cast<SoftwareVideoFrame*>(buffer)->setSize(width, height);
}

void SoftwareVideoPlane::destroyBuffer(void* buffer)
{
    player::ScopedLock hold(lock_);
    delete static_cast<SoftwareVideoFrame*>(buffer);
}

void SoftwareVideoPlane::setDecodeSize(int32_t width, int32_t height)
{
    decodeWidth_ = width;
    decodeHeight_ = height;
}

bool SoftwareVideoPlane::acquireDecodeFrame(const Rect& rect, uint8_t*& pixels, int32_t& stride)
{
    player::ScopedLock hold(lock_);
    SoftwareVideoFrame*& frame = decodeFrames_[size_t(decodeIndex_)];
    if (!frame)
        frame = new SoftwareVideoFrame(*this, decodeWidth_, decodeHeight_);
    frame->setSize(decodeWidth_, decodeHeight_);
    frame->openForWriting(rect, pixels, stride);
    return pixels != nullptr;
}

void SoftwareVideoPlane::endDecodeFrame()
{
    if (SoftwareVideoFrame* frame = decodeFrames_[size_t(decodeIndex_)])
        frame->endFrame();
}

void SoftwareVideoPlane::setRegions(const Rect* rectsA, const Rect* rectsB, int32_t count)
{
    player::ScopedLock hold(lock_);
    // A decoder's longer list keeps its first four.
    regionCount_ = std::clamp(count, 0, kRegionSlots);
    for (int32_t i = 0; i < regionCount_; ++i) {
        regionsA_[size_t(i)] = rectsA[i];
        regionsB_[size_t(i)] = rectsB[i];
    }
}

void SoftwareVideoPlane::releaseDecodeFrames()
{
    player::ScopedLock hold(lock_);
    for (SoftwareVideoFrame*& frame : decodeFrames_) {
        delete frame;
        frame = nullptr;
    }
    decodeIndex_ = 0;
    regionCount_ = 0;
}

display::SBitmapCore* SoftwareVideoPlane::takeDecodeBitmap()
{
    player::ScopedLock hold(lock_);
    return handOut(decode_, regionCount_ != 0 ? decodeFrames_[size_t(decodeIndex_)] : nullptr);
}

int32_t SoftwareVideoPlane::regions(Rect* rectsA, Rect* rectsB) const
{
    for (int32_t i = 0; i < regionCount_; ++i) {
        rectsA[i] = regionsA_[size_t(i)];
        rectsB[i] = regionsB_[size_t(i)];
    }
    return regionCount_;
}

} // namespace platform
