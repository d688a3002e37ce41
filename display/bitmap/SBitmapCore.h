#pragma once

#include "codecs/BitmapSink.h"
#include "display/render/LanePixel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace display {

class BackgroundDecodeJob;
class BitmapCache;
class BitmapCacheItem;
class DecodeListener;
class BitmapHandle;
class BitmapServices;
class ReaderBuffer;
class SBitmapCore;
class SCharacter;
class VideoUploadTarget;

// The pixels of a format-6 bitmap that lives outside: a video texture or a platform surface.
class ExternalPixelSource {
public:
    virtual ~ExternalPixelSource() = default;
    virtual LanePixel pixel(int32_t x, int32_t y) = 0;
};

// A renderer's copy of a bitmap's pixels (a GPU texture). The bitmap tells it when it goes, so that
// the copy goes with it.
class BitmapMirror {
public:
    virtual void bitmapGone(SBitmapCore& bitmap) = 0;

protected:
    ~BitmapMirror() = default;
};

// Inclusive pixel bounds of a part of a bitmap.
struct PixelBounds {
    int32_t xMin = 0;
    int32_t yMin = 0;
    int32_t xMax = -1;
    int32_t yMax = -1;
    bool empty() const { return xMax < xMin || yMax < yMin; }
};

// Where a bitmap defined by a movie tag finds its bytes: the tag (header included) in the shared movie
// buffer, and the movie's shared JPEG tables in the same buffer (length -1 when the movie has none).
struct BitmapTagSource {
    ReaderBuffer* data = nullptr;
    int32_t tagPosition = 0;
    int32_t tagLength = 0;
    int32_t tablesPosition = 0;
    int32_t tablesLength = -1;
};

// The one pixel holder of the player: movie bitmaps, loaded images, script bitmaps and caches. It owns
// pixels in one of seven formats, hands them out under a lock count, decodes them lazily from a movie
// tag, gives them up when the cache purges them and keeps a chain of half-size levels.
class SBitmapCore : public codecs::BitmapSink {
public:
    enum Format : int32_t {
        Indexed1 = 0,
        Indexed2 = 1,
        Indexed4 = 2,
        Indexed8 = 3,
        Rgb555 = 4,
        Premultiplied32 = 5,
        External = 6,
    };
    static constexpr int32_t formatCount = 7;
    // Words allocated for a colour table: its count and 256 entries.
    static constexpr int32_t colorTableWords = 257;
    // Texture flags this layer sets on top of the renderer's own.
    static constexpr uint32_t textureEvenSizes = 0x20;
    static constexpr uint32_t textureAlpha = 0x04;

    // Row bytes of a bitmap of the format and width (0 for an unknown format or a negative width).
    static int32_t rowBytesFor(int32_t format, int32_t width);
    static int32_t bitsPerPixel(int32_t format);
    // A 5:5:5 pixel widened to lanes with alpha 255.
    static LanePixel expand555(uint16_t pixel);

    SBitmapCore();
    explicit SBitmapCore(const BitmapTagSource& source);
    // A bitmap character of a movie: keeps the movie's buffer and the tag so that it decodes itself.
    explicit SBitmapCore(const SCharacter& character);
    ~SBitmapCore() override;
    SBitmapCore(const SBitmapCore&) = delete;
    SBitmapCore& operator=(const SBitmapCore&) = delete;

    // Clears the pixel description and drops the tag source; with all the handle is forgotten too.
    void reset(bool all);
    bool createPixels(int32_t format, int32_t width, int32_t height, const codecs::ColorTable* table, bool align32,
                      bool noMips);
    void releasePixels(bool all);
    // Keeps the pixels from being purged while raised.
    void pin() { ++pinCount_; }
    void unpin() { --pinCount_; }

    // Decodes the tag now (the background decode in flight is waited for instead).
    bool decodeNow(BitmapServices& services, bool headerOnly);
    // Reads the tag's header first when only the description is missing.
    bool hasAlphaChannel(BitmapServices& services);
    // The colour table's entries once decoded, or null.
    const uint32_t* colorEntries();

    // Called once per lock cycle before a format-5 bitmap is drawn.
    void checkTransparentBorder();
    // The renderer's flags for this bitmap's GPU format, with the even-size and alpha bits applied.
    uint32_t textureFlags(uint32_t rendererFlags) const;
    static int32_t gpuFormatCode(int32_t format);
    // The pixels or their texture mirror are stale; deferred while a background decode runs.
    void pixelsChanged();
    // Rises with every change of the pixels: a mirror made at one count is current while it holds.
    uint32_t changeCount() const { return changeCount_.load(std::memory_order_acquire); }
    // Mirrors are told when the bitmap goes; each is added once.
    void addMirror(BitmapMirror& mirror);
    void removeMirror(BitmapMirror& mirror);

    // The next half-size level, made on first use; none for odd or tiny sizes or with noMips.
    SBitmapCore* nextLevelOf(BitmapServices& services);
    // The same, its pixels registered in this bitmap's own cache (none for a bitmap outside one).
    SBitmapCore* halfSizeLevel();
    SBitmapCore* nextLevel() const { return nextLevel_.get(); }
    SBitmapCore* parentLevel() const { return parentLevel_; }
    // Remakes part (null: all) of this level from the nearest ancestor that has pixels.
    bool regenerateLevel(const PixelBounds* bounds);
    // The bounds of this bitmap changed: every level that has pixels remakes its part.
    void invalidateLevels(const PixelBounds& bounds);
    void notifyLevelsChanged();
    void deleteCopies();
    void markLevelsReleasable();

    LanePixel fetch(int32_t x, int32_t y) const { return fetch_(*this, x, y); }

    int32_t format() const { return format_; }
    int32_t lockCount() const { return lockCount_; }
    int32_t pinCount() const { return pinCount_; }
    bool hasAlpha() const { return hasAlpha_; }
    bool noMips() const { return noMips_; }
    bool sharesJpegTables() const { return sharesJpegTables_; }
    bool transparentBorder() const { return transparentBorder_; }
    // Drawing hints: snap a bitmap rectangle's edges, or its corners, to whole device pixels.
    bool snapEdges = false;
    bool snapCorners = false;
    bool dropWhenShared() const { return dropWhenShared_; }
    bool hasTagSource() const { return source_.data != nullptr; }
    bool backgroundDecodePending();
    const BitmapTagSource& tagSource() const { return source_; }
    BitmapCacheItem* cacheItem() const { return cacheItem_.get(); }
    const uint8_t* pixelBase() const { return pixels_.get(); }
    const uint32_t* colorTable() const { return colorTable_.get(); }
    BitmapHandle* handle() const { return handle_; }
    void setExternalSource(std::unique_ptr<ExternalPixelSource> source);
    // The GPU texture a format-6 video bitmap is drawn from; it goes with the pixels.
    void setVideoTarget(std::shared_ptr<VideoUploadTarget> target) { videoTarget_ = std::move(target); }
    VideoUploadTarget* videoTarget() const { return videoTarget_.get(); }

    // codecs::BitmapSink: what the decoders fill.
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    int32_t rowBytes() const override { return rowBytes_; }
    bool hasPixels() const override { return pixels_ != nullptr; }
    bool hasSurface() const override { return surfaceBacked_; }
    codecs::PixelFormat pixelFormat() const override;
    bool createPixels(codecs::PixelFormat format, int32_t width, int32_t height, const codecs::ColorTable* table) override;
    void describe(codecs::PixelFormat format, int32_t width, int32_t height, int32_t rowBytes) override;
    void setHasAlpha(bool hasAlpha) override { hasAlpha_ = hasAlpha; }
    void lockBits(bool forWrite) override;
    void unlockBits() override;
    uint8_t* pixels() override { return lockedPixels_; }
    uint8_t* ensureDecoded() override;
    void releasePixels() override { releasePixels(false); }

private:
    friend class BitmapDecodeJob;
    friend class BitmapHandle;
    friend class BackgroundDecodeJob;
    friend class TagDecodeItem;
    friend class LevelItem;
    friend bool decodeReduced(SBitmapCore& level, SBitmapCore& top, int32_t scale);
    friend BackgroundDecodeJob* startBackgroundDecode(BitmapServices& services, SBitmapCore& bitmap,
                                                      int32_t contentTypeCode, DecodeListener* listener);

    using FetchPixel = LanePixel (*)(const SBitmapCore& bitmap, int32_t x, int32_t y);
    struct PixelFree {
        void operator()(uint8_t* block) const;
    };

    static FetchPixel fetchFor(int32_t format);
    void takeSource(const BitmapTagSource& source);
    void dropSource();
    void chooseFetch();
    SBitmapCore* nextLevelIn(BitmapCache* cache);
    // Reduces rows of the source (levels above) into this level's rows, in the given bounds.
    void reduceFrom(SBitmapCore& source, int32_t levelsUp, const PixelBounds& bounds);
    // The pixel at (x, y) as lanes for the level reduction: formats 3, 4 and 5.
    LanePixel reductionPixel(int32_t x, int32_t y) const;
    // Releases the pixels a finished background decode deferred, and refreshes them.
    void settleDeferred();

    std::unique_ptr<uint8_t[], PixelFree> pixels_;
    uint8_t* lockedPixels_ = nullptr;
    std::unique_ptr<uint32_t[]> colorTable_;
    int32_t format_ = Indexed1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t rowBytes_ = 0;
    int32_t lockCount_ = 0;
    int32_t pinCount_ = 0;
    std::unique_ptr<BitmapCacheItem> cacheItem_;
    SBitmapCore* parentLevel_ = nullptr;
    BitmapTagSource source_;
    bool hasAlpha_ = false;
    bool surfaceBacked_ = false;
    bool dropWhenShared_ = false;
    bool headerPending_ = false;
    // Guards the hand-shake with the background decoder.
    std::mutex lock_;
    std::condition_variable decodeDone_;
    bool asyncPending_ = false;
    bool decoding_ = false;
    bool releasePending_ = false;
    bool releasePendingAll_ = false;
    bool refreshPending_ = false;
    bool noMips_ = false;
    bool sharesJpegTables_ = false;
    bool changed_ = false;
    std::atomic<uint32_t> changeCount_ {0};
    std::vector<BitmapMirror*> mirrors_;
    std::unique_ptr<SBitmapCore> nextLevel_;
    BitmapHandle* handle_ = nullptr;
    std::unique_ptr<ExternalPixelSource> externalSource_;
    std::shared_ptr<VideoUploadTarget> videoTarget_;
    FetchPixel fetch_;
    bool transparentBorder_ = false;
    bool borderChecked_ = false;
};

// Shares one bitmap among several display objects.
class BitmapHandle {
public:
    // Takes ownership of the bitmap, with one user.
    explicit BitmapHandle(SBitmapCore* bitmap);

    SBitmapCore* bitmap() const { return bitmap_; }
    int32_t refCount() const { return refCount_; }
    void retain() { ++refCount_; }
    // The last release frees the handle and, unless keepBitmap, the bitmap.
    void release(bool keepBitmap);

private:
    friend class SBitmapCore;
    ~BitmapHandle() = default;

    SBitmapCore* bitmap_;
    int32_t refCount_ = 1;
};

} // namespace display
