#pragma once

#include "render/soft/text/GlyphOutline.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace render {

// A 16-bit float of the packed zones: bit 15 sign, bits 10-14 exponent e, bits 0-9 mantissa m, value
// ±(m / 1024) × 2^(e − 16). Encoding fails (false) for values too large or not finite; values below
// 2^−17 encode as 0.
bool encodeFloat16(float value, uint16_t& bits);
float decodeFloat16(uint16_t bits);

void packGlyphZones(const NormalizedOutline& outline, GlyphOutlineRecord& record);
void unpackGlyphZones(const GlyphOutlineRecord& record, NormalizedOutline& outline);
// Centres the outline in the unit square, filling 1/1.4 of it, and decodes its zones.
NormalizedOutline normalizeOutline(const GlyphOutlineRecord& record);

// Where a glyph's strongest edges lie along one axis (1: horizontal edges, y positions; 0: vertical
// edges, x positions), as fractions of the unit square, ascending. The scratch holds a width × height
// grid and a profile of max(width, height) floats. Answers at most `wanted` edges.
std::vector<float> findEdges(const NormalizedOutline& outline, int32_t axis, int32_t width, int32_t height, float* scratch,
            int32_t wanted);

// The text engine's outlines of a font's glyphs by character code.
class GlyphOutlineSource {
 public:
    virtual ~GlyphOutlineSource() = default;
    // Null when the font has no glyph for the code.
    virtual const GlyphOutlineRecord* outline(uint32_t code) = 0;
    virtual void release(uint32_t code, const GlyphOutlineRecord* outline) = 0;
};

// A font's reference values, measured on sample glyphs of each script, and the scratch of its analysis.
struct FontZones {
    static constexpr int32_t scratchFloats = 22220;
    float latinBase = 0;
    float arabicBase = 0;
    float devanagariBase = 0;
    float hebrewBase = 0;
    float thaiBase = 0;
    float lowerStemX = 0;
    float upperStemX = 0;
    float xHeight = 0;
    float capHeight = 0;
    float devanagariHeight = 0;
    float hebrewHeight = 0;
    float thaiHeight = 0;
    std::vector<float> scratch;
};

// Null when memory is short.
std::unique_ptr<FontZones> analyzeFontZones(GlyphOutlineSource& font);
// The bottom of a stroked reference glyph; 0 for a filled or missing one.
float baseOfReference(GlyphOutlineSource& font, uint32_t code);
// Measures the zones of the glyph of a code and packs them into its record.
void analyzeGlyphZones(FontZones& zones, GlyphOutlineRecord& record, uint32_t code);

} // namespace render
