#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/scaler/CffFont.h"
#include "fonts/scaler/CoverageRasterizer.h"
#include "fonts/scaler/OutlineBuilder.h"

#include <cstdint>

namespace fonts {

struct CffScaler;
struct EngineAllocator;
struct FontFace;
struct FontTable;
struct GlyphBitmap;
struct GlyphOutline;
struct OutputAllocator;
struct TrueTypeScaler;

// A glyph's transform: the linear part in pixels per em and the translation in pixels (16.16).
// Device x = a·x + c·y + tx, device y = b·x + d·y + ty.
struct GlyphTransform
{
    int32_t a, b, c, d, tx, ty;
};

// The per-font glyph service: outlines for the vector renderer and coverage bitmaps for text,
// each at a transform. CFF fonts run through CffScaler, TrueType fonts through TrueTypeScaler.
struct GlyphScaler
{
    enum Format : int32_t {
        kCff = 0,
        kTrueType = 1,
    };

    int32_t format;
    EngineAllocator* allocator;
    OutputAllocator* output;
    EngineError error; // of the current glyph
    FontFace* face;
    int32_t renderMode; // CoverageRasterizer::RenderMode
    uint32_t flags;     // CoverageRasterizer::Flags
    int32_t outlineType; // OutlineBuilder::Kind
    bool transformCached;
    GlyphTransform lastTransform;
    int32_t lastOversampling;
    FixedMatrix hintingMatrix; // upright, positive scales; b is 0
    FixedMatrix outer;
    int32_t pixelsPerEm;
    int32_t oversampling;
    int32_t boldX, boldY; // 16.16 font units
    OutlineBuilder builder;
    CoverageRasterizer rasterizer;
    CffScaler* cff;
    TrueTypeScaler* trueType; // owned by the TrueType half

    static GlyphScaler* create(EngineAllocator* allocator, EngineError* error, FontFace* face,
                               OutputAllocator* output, int32_t renderMode, uint32_t flags);
    // A scaler over a bare CFF font (the embedded fonts of movies): no face, so no synthetic bold
    // and the default em box.
    static GlyphScaler* createForBareCff(EngineAllocator* allocator, EngineError* error, FontTable* cff,
                                         OutputAllocator* output, int32_t renderMode, uint32_t flags);
    static void destroy(GlyphScaler* scaler);

    void setRenderMode(EngineError* error, int32_t mode);
    void setFlags(EngineError* error, uint32_t value);
    void setOutlineType(EngineError* error, int32_t type);
    uint32_t glyphCount() const;
    void getOutline(EngineError* error, uint32_t glyph, const GlyphTransform& transform, GlyphOutline* outline);
    void getBitmap(EngineError* error, uint32_t glyph, const GlyphTransform& transform, GlyphBitmap* bitmap);

    // Splits the linear part into the upright hinting matrix and the outer transform; true when it
    // differs from the last one.
    bool decomposeTransform(const GlyphTransform& transform, int32_t oversampling);
    // The empty results every failed request leaves.
    static void clearOutline(GlyphOutline* outline, const GlyphTransform& transform);
    static void clearBitmap(GlyphBitmap* bitmap, const GlyphTransform& transform);
    // Finishes the rasterizer's bitmap into the caller's record: bounds, buffer growth, rows,
    // subpixel filtering, translation and monochrome packing, shared by both outline formats.
    void finishBitmap(GlyphBitmap* bitmap, const GlyphTransform& transform, OutlinePoint advance,
                      int32_t monochromeThreshold);
};

// The TrueType half of the scaler, implemented beside the TrueType driver. `open` allocates the
// state behind `GlyphScaler::trueType` and reports failures in the scaler's error cell.
struct TrueTypeScalerPath
{
    static bool open(GlyphScaler* scaler);
    static void release(GlyphScaler* scaler);
    static uint32_t glyphCount(const GlyphScaler* scaler);
    // Render mode or flags changed: the transform cache is stale.
    static void invalidateTransform(GlyphScaler* scaler);
    static void getOutline(GlyphScaler* scaler, uint32_t glyph, const GlyphTransform& transform,
                           GlyphOutline* outline);
    static void getBitmap(GlyphScaler* scaler, uint32_t glyph, const GlyphTransform& transform, GlyphBitmap* bitmap);
};

} // namespace fonts
