#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/bitmap/SBitmapCore.h"
#include "gc/GCEndObserver.h"
#include "render/soft/raster/RasterServices.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace codecs {
class PlayerRules;
}

namespace display {
class BitmapCache;
class BitmapHandle;
class DisplayList;
class SObject;
struct RenderTransform;
struct SecurityViolation;
}

namespace player {
class SecurityContext;
}

namespace gc {
class GC;
}

namespace render {

class BitmapDataRef;
class BitmapSurface;
class DrawAccess;
class RasterContext;
class SurfaceCacheItem;

// What a bitmap needs of the player that owns it. Bitmaps may outlive their player (the collector frees
// script bitmaps after it) and the collector (display objects that outlive it drop theirs after it), so
// each bitmap holds a reference on the record: an owner that made it with create() ends it with retire(),
// and the record lives on without the player until its last bitmap goes. A record owned as a plain object
// must outlive its bitmaps.
struct BitmapDataServices final : gc::GCEndObserver {
    BitmapDataServices() = default;
    ~BitmapDataServices();
    BitmapDataServices(const BitmapDataServices&) = delete;
    BitmapDataServices& operator=(const BitmapDataServices&) = delete;

    // The bitmap size rule and the running content's version.
    const codecs::PlayerRules* rules = nullptr;
    RasterServices raster;
    // The player's bitmap cache, where every surface a bitmap makes is counted while it lives; null counts
    // nothing. The cache may end before its bitmaps once the record no longer points to it: its end lets go
    // of the surfaces it still counts.
    display::BitmapCache* bitmapCache = nullptr;

    // Where the pixels of bitmaps owned by script objects are counted and its bitmap observer told; null
    // counts and tells nothing. The record forgets the collector as it ends: bitmaps that outlive it count
    // and tell nothing.
    gc::GC* collector() const { return collector_; }
    void setCollector(gc::GC* collector);

    // Bytes of bitmap memory by the player's categories: 0 all of them, 3 the pixels of bitmaps owned
    // by script objects.
    static constexpr int kMemoryCategories = 18;
    static constexpr int kAllBitmaps = 0;
    static constexpr int kScriptBitmaps = 3;
    uint64_t memoryBytes(int category) const
    {
        return category >= 0 && category < kMemoryCategories ? memoryBytes_[category].load(std::memory_order_relaxed) : 0;
    }
    void addMemoryBytes(int category, int64_t delta) const;

    static BitmapDataServices* create();
    // The player is gone: no size rule, no bitmap cache, and the owner's reference is given up.
    void retire();
    void retain() const;
    void release() const;
    // The owner's reference, if it still holds one, and one for each bitmap.
    int32_t references() const { return references_.load(std::memory_order_relaxed); }

 private:
    void collectorEnding(gc::GC& collector) override;

    gc::GC* collector_ = nullptr;
    mutable std::atomic<int32_t> references_ {1};
    mutable std::atomic<uint64_t> memoryBytes_[kMemoryCategories] = {};
};

// The pixels behind a script bitmap: its own 32-bit surface (opaque, or premultiplied with alpha), or
// until the first write a shared movie bitmap (copy on write). It is itself a bitmap core, so renderers
// draw it like any other bitmap; it counts the display objects that show it and tells them about
// changed pixels. The pixel operations below are silent on bad input: the natives raise the errors.
class PlayerBitmapData : public display::SBitmapCore {
 public:
    // A bitmap of its own; invalid when the size is refused. The fill colour is straight ARGB.
    PlayerBitmapData(const BitmapDataServices& services, int32_t width, int32_t height, bool transparent,
                     uint32_t fillColor);
    // An empty bitmap bound to a player, without references.
    explicit PlayerBitmapData(const BitmapDataServices& services);
    // Shares a movie bitmap's pixels until the first write.
    PlayerBitmapData(const BitmapDataServices& services, display::BitmapHandle& shared);
    ~PlayerBitmapData() override;
    PlayerBitmapData(const PlayerBitmapData&) = delete;
    PlayerBitmapData& operator=(const PlayerBitmapData&) = delete;

    // A copy with one reference (shares a shared source); an invalid source gives an empty clone.
    static PlayerBitmapData* clone(const PlayerBitmapData& source);

    bool isValid() const;
    int32_t width() const override;
    int32_t height() const override;
    bool transparent() const;
    BitmapSurface* surface() const { return surface_.get(); }
    display::BitmapHandle* sharedSource() const { return shared_; }
    // Row y of the own surface as stored words; stride in words.
    uint32_t* pixelRow(int32_t y) const;
    int32_t stride() const { return stride_; }
    int32_t refCount() const { return refCount_; }
    bool locked() const { return locked_; }
    // While locked, changes are recorded but users are not told; unlocking does not report by itself.
    void setLocked(bool locked) { locked_ = locked; }

    // Every writer calls this first: a shared source becomes an own surface.
    void makeWritable();
    // After every change of pixels, with the changed rectangle in pixels.
    void invalidate(const display::SRECT& rect, bool updateTextures);
    void invalidateAll();
    void addUser(display::SObject* user);
    void addUser(display::SObject* user, BitmapDataRef* reference);
    // Drops one reference (the one made with reference, when given); the last frees the bitmap.
    void removeUser(display::SObject* user, BitmapDataRef* reference = nullptr);
    // Gives up the pixels; the object lives on for its references, invalid.
    void dispose();
    // Counts the pixels against the collector while a script object owns the bitmap.
    void setAccounted(bool accounted);
    void updateAccounting();
    uint64_t accountedBytes() const { return accountedBytes_; }

    // Pixel accessors with straight colours; out of range reads 0 and writes nothing.
    uint32_t getPixel32(int32_t x, int32_t y) const;
    void setPixel32(int32_t x, int32_t y, uint32_t argb);
    // Keeps the stored alpha.
    void setPixel(int32_t x, int32_t y, uint32_t rgb);
    // The rectangle clipped to the bitmap; empty (all edges 0) when they do not meet.
    display::SRECT clipToBounds(const display::SRECT& rect) const;
    // Straight colours of the clipped rectangle in row order, width x height words.
    void readPixels(const display::SRECT& rect, uint32_t* out) const;
    // Stores straight colours into the clipped rectangle in row order, at most count of them; returns how
    // many were stored. The caller invalidates what it wants reported.
    int64_t writePixels(const display::SRECT& rect, const uint32_t* argb, int64_t count);
    // The stored form of a straight colour on this bitmap.
    uint32_t storedColor(uint32_t argb) const;
    static uint32_t storedColor(uint32_t argb, bool transparent);
    void scroll(int32_t dx, int32_t dy);
    // Unblended fill with a straight colour, clipped to the bitmap.
    void fillRect(const display::SRECT& rect, uint32_t argb);
    // Copies a source rectangle to a point, blended when mergeAlpha; the alpha bitmap's alpha (at its
    // point, relative to the source rectangle) masks the source when given.
    void copyPixels(PlayerBitmapData& source, const display::SRECT& sourceRect, display::SPOINT point,
                    PlayerBitmapData* alphaBitmap, const display::SPOINT* alphaPoint, bool mergeAlpha);
    void colorTransform(const display::SRECT& rect, const display::ColorTransform& transform);

    // Pixel transfer. Callers make the destination writable and invalidate what changed.
    static int32_t threshold(PlayerBitmapData& source, PlayerBitmapData& destination, const display::SRECT& sourceRect,
                             display::SPOINT point, uint32_t threshold, uint32_t color, uint32_t mask, int32_t operation,
                             bool copySource);
    // Each table has 256 entries or is null.
    static void paletteMap(PlayerBitmapData& source, PlayerBitmapData& destination, const display::SRECT& sourceRect,
                           display::SPOINT point, const uint32_t* red, const uint32_t* green, const uint32_t* blue,
                           const uint32_t* alpha);
    static void merge(PlayerBitmapData& destination, PlayerBitmapData& source, const display::SRECT& sourceRect,
                      display::SPOINT point, int32_t redMultiplier, int32_t greenMultiplier, int32_t blueMultiplier,
                      int32_t alphaMultiplier);
    static void copyChannel(PlayerBitmapData& destination, PlayerBitmapData& source, const display::SRECT& sourceRect,
                            display::SPOINT point, int32_t sourceChannel, int32_t destinationChannel);
    // A new transparent bitmap of differences with one reference, or null when equal or not comparable.
    static PlayerBitmapData* compare(PlayerBitmapData& self, PlayerBitmapData* other);

    // Pixel search. The colours arrive in stored form.
    bool floodFill(const display::SRECT& clip, int32_t x, int32_t y, uint32_t color, display::SRECT& changed);
    bool colorBoundsRect(const display::SRECT& rect, uint32_t mask, uint32_t color, bool findColor,
                         display::SRECT& result);
    static bool hitTestPoint(const PlayerBitmapData& bitmap, uint32_t threshold, display::SPOINT position,
                             display::SPOINT point);
    static bool hitTestRect(PlayerBitmapData& bitmap, uint32_t threshold, display::SPOINT position,
                            const display::SRECT& rect);
    static bool hitTestBitmap(PlayerBitmapData& first, uint32_t threshold, display::SPOINT position,
                              PlayerBitmapData& second, uint32_t secondThreshold, display::SPOINT secondPosition);

    // Seeded patterns. Channel bits: 1 red, 2 green, 4 blue, 8 alpha.
    void noise(const display::SRECT& rect, int32_t seed, int32_t low, int32_t high, int32_t channels, bool grayScale);
    bool perlinNoise(const display::SRECT& rect, int32_t octaves, int32_t seed, bool stitch, bool fractalNoise,
                     int32_t channels, bool grayScale, double baseX, double baseY, const double* xOffsets,
                     const double* yOffsets);
    // Returns the register state to pass back as the next seed; the fill colour in stored form.
    static int32_t pixelDissolve(PlayerBitmapData& source, const display::SRECT& sourceRect,
                                 PlayerBitmapData& destination, display::SPOINT point, int32_t seed, int32_t count,
                                 uint32_t fillColor);
    // One step of the minimal-standard generator.
    static uint32_t nextRandom(uint32_t x);

    // Smoothing flags of drawCore and drawBitmap.
    static constexpr int32_t kSmooth = 1, kHighQualityDownscale = 4;
    // Draws a bitmap core into the surface through a matrix (twips to pixels x 20) and colour transform,
    // clipped to pixels; smoothing flags as above; sub-pixel scale 1 to 16; a blend mode above normal (1)
    // blends it as a layer over the pixels. An opaque core drawn 1:1 over the whole surface skips the rasterizer.
    void drawCore(display::SBitmapCore& core, const display::MATRIX& matrix, const display::ColorTransform& transform,
                  const display::SRECT& clip, int32_t smoothing, int32_t subPixelScale, uint8_t blendMode = 0);
    // Puts a core 1:1 into pixels the caller has cleared: its own words where its format allows, so that a
    // transparent core's pixels come over exactly; an opaque core's pixels get alpha 0xFF.
    void copyCore(display::SBitmapCore& core);
    // drawBitmapObject's answers.
    static constexpr int32_t kGeneralPath = 0;
    static constexpr int32_t kBitmapDrawn = 1;
    // The fast paths of a Bitmap display object (kind 12) drawn through rt by context's pass: through the GPU
    // renderer when the object has one, else a straight unblended copy of its pixels into the target when they
    // land one to one on whole pixels, nothing acts on them (forceGeneral, a colour transform, a clip layer, a
    // cached layer, blend layers) and nothing under them shows. kGeneralPath when the pass must draw it.
    static int32_t drawBitmapObject(display::SObject& object, RasterContext& context, const display::RenderTransform& rt,
                                    bool forceGeneral);
    // A copy resized to width x height, kept until the pixels change; null when it cannot be made.
    BitmapSurface* scaledCopy(int32_t width, int32_t height, int32_t subPixelScale);
    // drawCore of another bitmap data (or this one), then the changed rectangle is invalidated.
    void drawBitmap(PlayerBitmapData& source, const display::MATRIX& matrix, const display::ColorTransform& transform,
                    const display::SRECT& clip, int32_t smoothing, int32_t subPixelScale, uint8_t blendMode = 0);
    // What a display object drawn into bitmap data is drawn with: matrix from the object's twips to pixels x 20,
    // clip in pixels, sub-pixel scale 1 to 16 or -1 for the display list's own.
    struct ObjectDraw {
        display::MATRIX matrix;
        display::ColorTransform transform;
        // A blend mode above normal (1) draws the object as a blend layer over the pixels.
        uint8_t blendMode = 0;
        display::SRECT clip;
        int32_t subPixelScale = -1;
        bool best = false;
        bool linear = false;
    };
    // drawObject's answers.
    static constexpr int32_t kDrawnOrEmpty = 0;
    static constexpr int32_t kDrawRefused = -5;
    static constexpr int32_t kNestedTooDeep = -6;
    // Renders the object and its subtree off screen into the surface as if it stood at the root of the stage,
    // through list (its own display list, else the player's main one); the object's matrix and colour transform
    // are left out. Every object of the subtree is drawn again on screen afterwards. Nothing is drawn when code
    // of the caller context may not read all of the subtree (kDrawRefused, with the violation filled), nor when
    // the subtree is nested deeper than the thread's stack lets the draw walk it (kNestedTooDeep, for the caller
    // to report as the stack overflow it is).
    int32_t drawObject(display::SObject& object, display::DisplayList& list, const ObjectDraw& draw, DrawAccess& access,
                       player::SecurityContext* caller, display::SecurityViolation& violation);
    // The number of objects in the subtree, or -1 at the first one whose content the caller may not read (the
    // violation then filled). Walks without recursion: scripts build trees of any depth.
    static int32_t checkDrawAccess(DrawAccess& access, player::SecurityContext* caller, display::SObject& object,
                                   display::SecurityViolation& violation);

 private:
    // One object may show the bitmap through several references (two bitmap fills of one drawing): it
    // stays a user until the last of them goes.
    struct UserEntry {
        int32_t count = 0;
        std::vector<BitmapDataRef*> references;
    };
    struct Release {
        void operator()(PlayerBitmapData* bitmap) const { bitmap->removeUser(nullptr); }
    };

    // What letting go of a shared source does to the shared pixels.
    enum class SharedRelease { Keep, ReleaseIfStale, Purge };

    // With the bitmap cache kind its surface is counted under.
    PlayerBitmapData(const BitmapDataServices& services, int32_t width, int32_t height, bool transparent,
                     uint32_t fillColor, int32_t cacheKind);
    bool createSurface(int32_t width, int32_t height, bool transparent, int32_t cacheKind);
    void releaseSurface();
    void releaseShared(SharedRelease release);
    void reportAccountedBytes(uint64_t bytes);
    display::SBitmapCore* drawableCore();
    // A copy of the own pixels, for an operation that reads them while it writes them; null when none can be made.
    std::unique_ptr<PlayerBitmapData, Release> snapshot() const;
    // Copies the core's words 1:1 over the surface; false when its format is not one the surface takes as is.
    bool copyCoreWords(display::SBitmapCore& core);
    // After a read of pixels still shared: the movie bitmap counts as used in the bitmap cache, as its most
    // recent use, so that the age purge leaves it.
    void markSharedRead();

    const BitmapDataServices* services_;
    std::unique_ptr<BitmapSurface> surface_;
    std::unique_ptr<SurfaceCacheItem> surfaceItem_;
    std::unique_ptr<PlayerBitmapData, Release> scaledCopy_;
    bool scaledCopyValid_ = false;
    display::BitmapHandle* shared_ = nullptr;
    bool locked_ = false;
    bool accounted_ = false;
    uint64_t accountedBytes_ = 0;
    std::unordered_map<display::SObject*, UserEntry> users_;
    int32_t refCount_ = 1;
    uint32_t* words_ = nullptr;
    int32_t stride_ = 0;
};

} // namespace render
