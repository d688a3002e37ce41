#pragma once

#include "render/soft/raster/LanePixel.h"

#include <cstdint>

namespace display {
struct ColorTransform;
}

namespace render {

class RasterContext;

// A fill of the rasterizer with its scan state and the three paint procedures chosen when it is
// prepared for a pass. Background jobs see per-thread clones (forThread) so that scan state is never
// shared between threads.
struct RColor {
    enum Kind : uint8_t {
        kindSolid = 0,
        kindBitmap = 1,
        kindGradient = 2,
        kindSubpixelGlyph = 3,
        kindGreyGlyph = 4,
        kindClip = 5,
        kindProjectedBitmap = 6,
        kindShader = 7,
        kindEraser = 8,
    };
    static constexpr uint32_t noPixel = 0x80008000;
    static constexpr uint8_t flagPrepared = 0x80;
    static constexpr int32_t maxClones = 15;

    // Paints destination pixels [x0, x1) of the current row (opaque top fills over whole pixels).
    using DirectProc = void (*)(RColor& fill, int32_t x0, int32_t x1, bool opaque);
    // Composites the fill over a buffer of x1 - x0 working pixels.
    using SpanProc = void (*)(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer);
    // Sets colour to the fill's colour at pixel (x, current row).
    using PixelProc = void (*)(RColor& fill, int32_t x);

    uint32_t pixelKey = noPixel;
    int32_t layerKey = 0;
    LanePixel colour;
    RasterContext* context = nullptr;
    RColor* nextOn = nullptr;
    RColor* prevOn = nullptr;
    RColor* insertHint = nullptr;
    RColor* next = nullptr;
    // Null, clipChainEnd, or a clip fill whose own chain continues.
    RColor* clipChain = nullptr;
    uint8_t blend = 0;
    uint8_t winding = 0;
    uint8_t kind = kindSolid;
    uint8_t flags = 0;
    DirectProc directProc;
    SpanProc spanProc;
    PixelProc pixelProc;
    RColor** clones = nullptr;
    bool isClone = false;
    uint8_t savedKind = kindSolid;
    // Per-kind data: solid, gradient or bitmap records; for glyph and shader kinds the painter's own.
    void* data = nullptr;

    explicit RColor(bool noClones = false);
    ~RColor();
    RColor(const RColor&) = delete;
    RColor& operator=(const RColor&) = delete;

    void setKind(uint8_t newKind);
    void setSolidColour(const display::ColorTransform* transform, int32_t r, int32_t g, int32_t b, int32_t a);
    // Glyph coverage and shader fills paint through the context's fill painter with this data.
    void setPainterFill(uint8_t painterKind, void* painterData, bool translucent);
    void buildCache(RasterContext* context);
    void releaseCache();
    bool isPrepared() const { return (flags & flagPrepared) != 0; }
    // The fill as the thread of that context sees it.
    RColor* forThread(RasterContext& context);
    void clearClones();
    void installDefaultProcs();

    static RColor* clipChainEnd() { return reinterpret_cast<RColor*>(uintptr_t(1)); }
    static bool isClipFill(const RColor* chain) { return reinterpret_cast<uintptr_t>(chain) > 1; }

 private:
    void freeData();
};

// Kind 0 data: the colour packed for the target (32-bit word, or a 4 × 4 dither pattern of x555).
struct SolidData {
    uint32_t packed = 0;
    uint16_t dither[16] = {};
};

// The one-pixel colour of a fill at (x, current row), recomputed only when the pixel changed.
void fillColourAt(RColor& fill, int32_t x, int32_t y);

} // namespace render
