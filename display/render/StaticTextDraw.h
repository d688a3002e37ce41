#pragma once

#include "display/Geometry.h"

#include <cstdint>

namespace display {

struct ColorTransform;
class GlyphCoverageRun;
class IGPURenderInterface;
class SCharacter;
class SObject;
class ShapeParser;
struct RColor;
struct REdge;
struct RenderTransform;

// The software drawing of a static text object: each glyph's outline from its embedded font, drawn
// under the glyph's matrix with the colour of its record into the object's edges and fills.
// Malformed text stops the drawing and is reported to the player; what was drawn stays.
void drawStaticText(SObject& object, const RenderTransform& rt, uint32_t drawFlags);
// The same glyphs drawn at once through the GPU renderer.
void drawStaticText(SObject& object, const RenderTransform& rt, IGPURenderInterface& gpu);

// Pixel scales from this one on draw every glyph of static and edit text from its outline.
inline constexpr int32_t maxCoveragePixelScale = 5;

// Clip layers and masks shape what they cover with their edges alone, which coverage images cannot:
// true when the object or an ancestor is one.
bool insideClipOrMask(const SObject& object);
// An ARGB colour through a colour transform, clamped.
uint32_t throughColorTransform(const ColorTransform& transform, uint32_t argb);

// The glyphs placed in run as the object's coverage fill of that number, bounded by their box, over
// the object's other fills; false when none was placed.
bool addCoverageFill(SObject& object, GlyphCoverageRun& run, int32_t number, bool buildPaint);

// One glyph shape read by a parser in glyph mode, filled with colour (owned by the caller), into
// the object's edges or into an edge list of the caller's. Lives beside the shape edges, whose walk
// it shares.
void buildGlyphEdges(SObject& object, ShapeParser& parser, RColor* colour);
void buildGlyphEdges(REdge*& edges, ShapeParser& parser, RColor* colour);

// An embedded font's glyph offset table. Without a character, glyphs are invisible and only move
// the pen.
struct GlyphFont {
    const SCharacter* character = nullptr;
    int32_t unitsPerEm = 1024;
    // Entries of the offset table; for the first font form, what its first offset implies.
    int32_t glyphCount = 0;
};

GlyphFont glyphFontOf(const SCharacter* font);

// Font units to twips for glyphs of the height (twips): floating point under version 8 rules, else
// 16.16 fixed point of 65536 / unitsPerEm (whole) times the height.
MATRIX glyphScale(int32_t height, int32_t unitsPerEm, bool swf8Rules);

// A glyph's matrix: font units scaled, then moved to the pen (text space), then through composed.
MATRIX glyphMatrixAt(const MATRIX& scale, SPOINT pen, const MATRIX& composed);

// Where a glyph's shape starts in its font's movie, or -1 when its offset-table entry or the
// shape lies outside the font's data (a 32-bit offset with its top bit set among them).
int32_t glyphShapeStart(const SCharacter& font, int32_t glyph);

// A fill of the object's own: it lives as long as the object's edges.
RColor* newObjectFill(SObject& object, int32_t number);
// Such a fill in a colour (ARGB) through rt's colour transform, its paint prepared unless only edges
// are built.
RColor* newObjectSolidFill(SObject& object, int32_t number, uint32_t argb, const RenderTransform& rt, bool buildPaint);

// The glyph's outline with its origin at pen (text space, scaled by scale), drawn through composed
// into the object's edges with fill. Glyphs outside the font draw nothing; false for a malformed
// glyph shape.
bool drawGlyphOutline(SObject& object, const GlyphFont& font, int32_t glyph, const MATRIX& scale, SPOINT pen,
                      const MATRIX& composed, const RenderTransform& rt, RColor* fill);

// The glyph drawn through the GPU renderer with the matrix from its font units to the device, in a
// colour (ARGB, before rt's colour transform). Glyphs outside the font draw nothing; false for a
// malformed glyph shape.
bool drawGpuGlyph(IGPURenderInterface& gpu, const GlyphFont& font, int32_t glyph, const MATRIX& matrix, const RenderTransform& rt,
                  uint32_t argb);

} // namespace display
