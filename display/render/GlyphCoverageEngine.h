#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <memory>

namespace display {

class FontFace;
class SCharacter;
struct RColor;

// A glyph for the anti-aliasing engine: an embedded font's glyph shape (font and index) or a face's
// glyph (face and index).
struct CoverageGlyph {
    const SCharacter* font = nullptr;
    FontFace* face = nullptr;
    uint16_t glyph = 0;
    // The character code, which tells the engine how to fit the glyph; 0 when unknown.
    uint32_t code = 0;
    // Font units (y down, unitsPerEm to the em) to device units; a turned or slanted glyph is never fitted.
    MATRIX matrix;
    int32_t unitsPerEm = 1024;
    // ARGB through the object's colour transform, not premultiplied.
    uint32_t color = 0;
};

// How glyph stems and heights are fitted to the pixel grid.
enum class CoverageFitting : int32_t { None = 0, Pixel = 1, Subpixel = 2 };

// A text object's grid fit type (0 none, 2 subpixel, else pixel) as the engine's fitting.
inline CoverageFitting coverageFittingOf(int32_t gridFitType)
{
    return gridFitType == 0 ? CoverageFitting::None : gridFitType == 2 ? CoverageFitting::Subpixel : CoverageFitting::Pixel;
}

// The glyphs of one object as the anti-aliasing engine draws them: each is placed at once; together
// they reach the pass as one glyph coverage fill bounded by the box of their images.
class GlyphCoverageRun {
public:
    virtual ~GlyphCoverageRun() = default;
    // False when the engine cannot draw the glyph (no outline of it); the caller draws it otherwise.
    virtual bool addGlyph(const CoverageGlyph& glyph) = 0;
    // Makes fill the coverage fill of the glyphs placed so far, which it owns from then on, and gives
    // their box in device units; false, and fill untouched, when nothing was placed.
    virtual bool attachTo(RColor& fill, SRECT& deviceBox) = 0;
};

// How fitting a glyph to the pixel grid moves the pen: the fitted advance is the outline's advance
// × ratio[0] / ratio[1] plus pixelAddend pixels.
struct CoverageAdvance {
    int32_t ratio[2] = {1, 1};
    float pixelAddend = 0;
};

// The software rasterizer's anti-aliasing engine, which renders glyph coverage images and keeps them.
class GlyphCoverageEngine {
public:
    virtual ~GlyphCoverageEngine() = default;
    // pixelScale: device units per pixel of the pass.
    virtual std::unique_ptr<GlyphCoverageRun> beginRun(int32_t pixelScale, CoverageFitting fitting) = 0;
    // 0 when the embedded font cannot be drawn by the engine (no glyph outlines), else non-zero.
    virtual int32_t analysisState(const SCharacter& font) = 0;
    // Fits the glyph as placing it would, without rendering it; false (out untouched) when the engine
    // cannot place it.
    virtual bool measureGlyph(const CoverageGlyph& glyph, int32_t pixelScale, CoverageFitting fitting,
                              CoverageAdvance& out) = 0;
};

} // namespace display
