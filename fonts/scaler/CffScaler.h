#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/scaler/BlueZones.h"
#include "fonts/scaler/CffFont.h"
#include "fonts/scaler/ScalerArray.h"

#include <cstdint>

namespace fonts {

struct FontFace;
struct GlyphBitmap;
struct GlyphOutline;
struct GlyphScaler;
struct GlyphTransform;

// The CFF half of the glyph scaler: the font, the per-size hinting and darkening values and the
// lists reused from glyph to glyph.
struct CffScaler
{
    CffFont* font;
    FontFace* face;
    EngineAllocator* allocator;
    EngineError* error;
    bool hinting;
    bool darkeningEnabled;
    bool darkeningActive;
    bool reverseWinding;
    // A font that once spent a glyph's token budget fails its later glyphs at once.
    bool budgetSpent;
    bool sizeValid;
    CffFontMatrix cachedFontMatrix;
    int32_t cachedFD;
    bool cachedDarkening;
    int32_t cachedOversampling;
    FixedMatrix hintingMatrix; // upright: b = 0, positive a and d
    FixedMatrix glyphMatrix;   // the hinting matrix composed with the font matrix
    FixedMatrix outer;         // rotation, flips and oversampling after hinting
    int32_t pixelsPerEm;
    int32_t boldX, boldY; // 16.16 font units
    int32_t stdVW, stdHW;
    int32_t darkenX, darkenY; // half the emboldening per side, character space
    int32_t monochromeThreshold;
    BlueZones blues;
    ScalerArray hstems, vstems; // StemHint
    ScalerArray callStack;      // CharstringStream

    static CffScaler* open(EngineAllocator* allocator, EngineError* error, FontFace* face, FontTable* table,
                           uint64_t start);
    static void close(CffScaler* scaler);

    // Selects the glyph's FD and rebuilds what depends on the size when it changed.
    bool prepareGlyph(GlyphScaler* owner, uint32_t glyph, const GlyphTransform& transform, int32_t oversampling);
    void computeSizeParameters();
    static void getOutline(GlyphScaler* owner, uint32_t glyph, const GlyphTransform& transform, GlyphOutline* out);
    static void getBitmap(GlyphScaler* owner, uint32_t glyph, const GlyphTransform& transform, GlyphBitmap* out);
};

// Half the emboldening per side for a stem of width w at p pixels per em (em ratio r), plus b/2.
int32_t computeDarkening(int32_t emRatio, int32_t pixelsPerEm, int32_t stemWidth, int32_t emboldening, bool enabled);

} // namespace fonts
