#pragma once

#include "display/Geometry.h"
#include "display/bitmap/BitmapCache.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace display {
class IGPURenderInterface;
class Rasterizer;
class SBitmapCore;
class SCharacter;
struct RColor;
struct REdge;
struct RenderTransform;
struct TransformStack;
}

namespace text {

class DeviceBitmap;

// The offscreen surface a text line's device text is drawn into when it cannot be drawn straight
// into the target, then composited as a bitmap. The surface is kept while its size stays the same
// (cleared and drawn again at every render) and is an item of the player's bitmap cache, whose
// purge lets it go; the next render makes a new one.
class TextLineSurface final : public display::BitmapCacheItem
{
public:
    static constexpr int32_t kCacheKind = 13;
    // Draws the line into the surface; area is the surface's place on the target in pixels, its
    // top-left corner the surface's origin.
    using Draw = std::function<void(DeviceBitmap& surface, const display::SRECT& area)>;

    explicit TextLineSurface(display::BitmapCache* cache);
    ~TextLineSurface() override;

    int32_t kind() const override { return kCacheKind; }
    uint32_t byteSize() const override { return surfaceBytes(); }
    bool canPurge() const override { return true; }
    void purge() override { releaseSurface(); }
    // Nothing to make again here: the next render draws a new surface.
    void decode() override {}

    // Draws the line at lastBounds (device units, scale of them to a pixel) into the surface and
    // adds it, as a bitmap fill over its area, to the rasterizer's pass (when given) inside stack
    // and clip (or none). targetPixels are the raster context's bounds. False when nothing was
    // drawn: an empty or off-target area, or no surface to be had.
    bool drawCached(const display::SRECT& lastBounds, int32_t scale, const display::SRECT& targetPixels,
                    display::Rasterizer* rasterizer, const display::TransformStack* stack, const Draw& draw,
                    display::RColor* clip = nullptr);
    // The same for the GPU renderer, which draws the surface over its area under rt's blend layers.
    // The drawing has been through rt's colour transform already.
    bool drawCached(const display::SRECT& lastBounds, int32_t scale, const display::SRECT& targetPixels,
                    display::IGPURenderInterface& gpu, const display::RenderTransform& rt, const Draw& draw);
    // Unlocks and lets go of the surface; the fill and edges made over it go with it.
    void releaseSurface();

    // The surface's pixels: width × height × 4 bytes; 0 without one.
    uint32_t surfaceBytes() const;
    // What the line holds for its cached drawing: the surface with the bitmap core holding it, and
    // the fill and edges made over it, each when present.
    uint32_t memorySize() const;

    bool hasSurface() const { return surface_ != nullptr; }
    bool surfaceLocked() const { return surfaceLocked_; }
    const display::SRECT& area() const { return area_; }
    const display::SBitmapCore* surface() const { return surface_.get(); }
    const display::RColor* cacheFill() const { return cacheFill_.get(); }

private:
    bool makeSurface(int32_t width, int32_t height);
    bool drawSurface(const display::SRECT& lastBounds, int32_t scale, const display::SRECT& targetPixels, const Draw& draw);
    void composite(int32_t scale, display::Rasterizer* rasterizer, const display::TransformStack* stack,
                   display::RColor* clip);

    // The surface's pixels, held by a bitmap core so that a bitmap fill can read them.
    std::shared_ptr<display::SBitmapCore> surface_;
    bool surfaceLocked_ = false;
    std::unique_ptr<display::SCharacter> cacheBitmap_;
    std::unique_ptr<display::RColor> cacheFill_;
    display::REdge* edgeList_ = nullptr;
    display::SRECT area_;
};

// The pixels of a line's bounds (device units) the cached surface covers: reduced by the scale,
// grown by one pixel on each side and met with the target's pixels; empty when nothing is left.
display::SRECT cachedSurfaceArea(const display::SRECT& lastBounds, int32_t scale, const display::SRECT& targetPixels);

} // namespace text
