#pragma once

#include "platform/ios/shell/VideoPlane.h"
#include "media/video/YuvFrames.h"
#include "player/PlatformCriticalSection.h"

#include <array>
#include <cstdint>

namespace codecs {
class JobPool;
}
namespace display {
class SBitmapCore;
}
namespace player {
class CTGlobals;
}

namespace platform {

class SoftwareVideoPlane;

// A decoder's finished picture: 4:2:0 planes and the colour format they are in.
struct DecodedFrameRecord
{
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* planes[3] = {};
    int32_t strideY = 0;
    int32_t strideUV = 0;
    int32_t formatCode = 0;
    bool fullRange = false;
};

// One frame buffer of a software plane: a locked 32-bit bitmap that YUV rows are converted into
// or RGB rows copied into.
class SoftwareVideoFrame
{
public:
    // The rows one thread converts.
    struct Band
    {
        SoftwareVideoFrame* frame;
        int32_t first;
        int32_t end;
    };

    SoftwareVideoFrame(SoftwareVideoPlane& plane, int32_t width, int32_t height);
    ~SoftwareVideoFrame();
    SoftwareVideoFrame(const SoftwareVideoFrame&) = delete;
    SoftwareVideoFrame& operator=(const SoftwareVideoFrame&) = delete;

    bool drawFrame(const DecodedFrameRecord* record);
    bool setSize(int32_t width, int32_t height);
    void beginYuvFrame(int64_t tag);
    void endFrame();
    bool convertRows(const uint8_t* const planes[3], int32_t first, int32_t count, int32_t strideY, int32_t strideUV);
    void cancelFrame();
    bool copyRgb(const uint8_t* source, int32_t stride, bool is24Bit);
    void setTag(int64_t tag);
    void openForWriting(const VideoPlane::Rect& rect, uint8_t*& pixels, int32_t& stride);
    display::SBitmapCore* takeBitmap();

    int32_t frameWidth() const { return frameWidth_; }
    int32_t frameHeight() const { return frameHeight_; }
    display::SBitmapCore* bitmap() const { return bitmap_; }
    const media::YuvToRgbTable& table() const { return table_; }
    bool yuvOpen = false;
    bool ready = false;
    bool copiesDirty = false;
    int64_t frameTag = 0;
    int64_t secondTag = 0;

private:
    static void convertBand(void* band);
    void chooseConversion();
    bool makePixelsPresent();
    void releaseBitmap();

    SoftwareVideoPlane& plane_;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    media::YuvToRgbTable table_;
    media::VideoFramePlanes planes_;
    media::VideoFrameHandle picture_;
    display::SBitmapCore* bitmap_ = nullptr;
};

// The View's video plane when video goes through the display list: decoders write 32-bit frames
// that the display list draws as bitmaps. Large conversions are split over the background pool.
class SoftwareVideoPlane final : public VideoPlane
{
public:
    static constexpr int32_t kKind = 18;
    static constexpr int32_t kBandMinRows = 64;
    static constexpr int32_t kMaxHelpers = 15;
    static constexpr int32_t kRegionSlots = 4;

    // globals: whether software video is forced (debug marks); pool: the background threads.
    SoftwareVideoPlane(VideoPlaneOwner* owner, const player::CTGlobals* globals, codecs::JobPool* pool);
    ~SoftwareVideoPlane() override;

    using VideoPlane::setFormat;
    // The decoder's colour format: the matrix (1 BT.709, 2 SMPTE 240M, 3 FCC, else BT.601) and range.
    void setFormat(int32_t code, bool fullRange);
    int32_t kind() const { return kKind; }
    // The blue-difference factor of the colour matrix, and the luma offset (16 video range, 0 full).
    double blueFactor() const { return blueFactor_; }
    float lumaOffset() const { return lumaOffset_; }

    display::SBitmapCore* takeShownBitmap();
    // Copied into a free buffer, which then shows; the one shown before is free again.
    bool showPicture(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes) override;
    // The buffer shown now, at the plane's destination, while the plane is placed.
    bool readShownPicture(const std::function<void(const ShownPicture&)>& use) const override;
    bool showBuffer(SoftwareVideoFrame* frame);
    void releaseBuffer(SoftwareVideoFrame* frame);

    // The decoders' frame sink.
    void setDecodeSize(int32_t width, int32_t height);
    bool acquireDecodeFrame(const Rect& rect, uint8_t*& pixels, int32_t& stride);
    void endDecodeFrame();
    void setRegions(const Rect* rectsA, const Rect* rectsB, int32_t count);
    void releaseDecodeFrames();
    display::SBitmapCore* takeDecodeBitmap();
    int32_t regions(Rect* rectsA, Rect* rectsB) const;

    player::PlatformCriticalSection& lock() { return lock_; }
    codecs::JobPool* pool() const { return pool_; }
    bool forcesSoftwareVideo() const;
    // A frame's bitmap is the one handed out to the renderer: it is released at the next hand-out.
    bool markHandedOut(display::SBitmapCore* bitmap);

protected:
    VideoPlaneOwner* owner() const override { return owner_; }
    void apply() override {}
    void* createBuffer(int32_t width, int32_t height) override;
    void updateBuffer(void* buffer, int32_t width, int32_t height) override;
    void destroyBuffer(void* buffer) override;

private:
    struct HandedOut
    {
        display::SBitmapCore* bitmap = nullptr;
        bool releasePending = false;
    };
    static void releasePending(HandedOut& handed);
    display::SBitmapCore* handOut(HandedOut& handed, SoftwareVideoFrame* frame);

    VideoPlaneOwner* owner_;
    const player::CTGlobals* globals_;
    codecs::JobPool* pool_;
    std::array<SoftwareVideoFrame*, 4> decodeFrames_ {};
    int32_t decodeWidth_ = 0;
    int32_t decodeHeight_ = 0;
    std::array<Rect, kRegionSlots> regionsA_ {};
    std::array<Rect, kRegionSlots> regionsB_ {};
    int32_t regionCount_ = 0;
    int32_t decodeIndex_ = 0;
    mutable player::PlatformCriticalSection lock_;
    HandedOut shown_;
    HandedOut decode_;
    int32_t shownWidth_ = 0;
    int32_t shownHeight_ = 0;
    bool hasFrame_ = false;
    uint64_t shownSerial_ = 0;
    float lumaOffset_ = 16;
    double blueFactor_ = 0;
};

} // namespace platform
