#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/render/GradientRecord.h"
#include "display/render/LanePixel.h"

#include <cstdint>

namespace display {

class Rasterizer;
class SCharacter;
class ShaderSource;
struct TransformStack;

// A fill of the software rasterizer: what the shape that made it read (kind, colour, paint), the
// scan state of a pass and the three paint procedures chosen when the rasterizer prepares it.
// Background jobs see per-thread clones so that scan state is never shared between threads.
struct alignas(64) RColor {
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
    enum Blend : uint8_t { blendOpaque = 0, blendTranslucent = 1 };
    static constexpr uint32_t noPixel = 0x80008000;
    static constexpr uint8_t flagPrepared = 0x80;
    // inverseMatrix maps device pixels straight to 16.16 bitmap pixels (a bitmap shape's sampling),
    // not device units to paint space as a shape's fill styles do.
    static constexpr uint8_t flagDeviceSampling = 0x40;
    static constexpr int32_t maxClones = 15;
    // Opaque red as ARGB: what a fill shows when its paint cannot be had.
    static constexpr uint32_t fallbackColor = 0xFFFF0000;

    // Paints destination pixels [x0, x1) of the current row (opaque top fills over whole pixels).
    using DirectProc = void (*)(RColor& fill, int32_t x0, int32_t x1, bool opaque);
    // Composites the fill over a buffer of x1 - x0 working pixels.
    using SpanProc = void (*)(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer);
    // Sets colour to the fill's colour at pixel (x, current row).
    using PixelProc = void (*)(RColor& fill, int32_t x);
    // Frees the per-kind data of whoever attached it.
    using DataRelease = void (*)(RColor& fill);

    // What the scan of every sub-scanline reads and writes comes first, within one cache line.
    uint32_t pixelKey = noPixel;
    // High 16 bits: the object's layer in the pass; low 16 bits: the fill's number within its object.
    int32_t layerKey = 0;
    LanePixel colour{0, 0, 0, 255};
    uint8_t blend = blendOpaque;
    uint8_t winding = 0;
    uint8_t kind = kindSolid;
    uint8_t flags = 0;
    RColor* nextOn = nullptr;
    RColor* prevOn = nullptr;
    RColor* insertHint = nullptr;
    // Null, clipChainEnd, or a clip fill whose own chain continues.
    RColor* clipChain = nullptr;
    // The blend layers the fill is drawn inside during a pass, or null; the rasterizer's copy.
    const TransformStack* groupStack = nullptr;
    // The rasterizer the fill is prepared for; null when not prepared.
    Rasterizer* context = nullptr;
    RColor* next = nullptr;
    DirectProc directProc;
    SpanProc spanProc;
    PixelProc pixelProc;
    RColor** clones = nullptr;
    bool isClone = false;
    uint8_t savedKind = kindSolid;
    // Per-kind paint data of the rasterizer, freed through dataRelease when that is set (glyph and
    // shader data belong to their painter and have none).
    void* data = nullptr;
    DataRelease dataRelease = nullptr;

    // The style as read: its type byte, gradient stops, bitmap, paint matrix and colour transform.
    uint8_t fillType = 0;
    GradientRecord gradient;
    SCharacter* bitmap = nullptr;
    // The shader of a drawn shader fill (kind 7), which paints through its interpreter instances.
    const ShaderSource* shader = nullptr;
    // Gradient or bitmap space to shape space.
    MATRIX paintMatrix;
    // Device units to paint space, set when the shape prepares the fill.
    MATRIX inverseMatrix;
    ColorTransform colorTransform;
    // Two rectangles a builder may collect the fill's extent into.
    SRECT bounds[2];

    explicit RColor(bool noClones = false);
    // Releases the preparation through its rasterizer and frees the kind data.
    ~RColor();
    RColor(const RColor&) = delete;
    RColor& operator=(const RColor&) = delete;

    bool isPrepared() const { return (flags & flagPrepared) != 0; }
    bool transparent() const { return blend != blendOpaque; }
    // Undoes the preparation, frees the kind data and makes the fill of another kind.
    void changeKind(uint8_t newKind);
    // Lanes as given, through the transform when it has an effect; below alpha 255 premultiplied
    // as ((a + 1)·c) >> 8 and translucent.
    void setSolidColour(const ColorTransform* transform, int32_t r, int32_t g, int32_t b, int32_t a);
    void setColorARGB(uint32_t argb);
    uint32_t colorARGB() const { return colour.packed(); }
    void installDefaultProcs();
    void clearClones();

    static RColor* clipChainEnd() { return reinterpret_cast<RColor*>(uintptr_t(1)); }
    static bool isClipFill(const RColor* chain) { return reinterpret_cast<uintptr_t>(chain) > 1; }
    static void deleteList(RColor* head);
    // A coverage-only fill prepended to list, built at once.
    static RColor* newClip(RColor*& list);

 private:
    void releaseData();
};

} // namespace display
