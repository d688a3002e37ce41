#pragma once

#include <cstdint>
#include <vector>

namespace display {

class EdgeBuilder;
class IGPURenderInterface;
class Rasterizer;
class SObject;
struct CurveSegment;
struct MATRIX;
struct RColor;
struct RenderTransform;
struct TextLineGlyph;

// The glyph's outline from its face, placed at its origin and through the matrix, into the
// builder's current fill; false when the face has no outline for it.
bool addFaceGlyph(EdgeBuilder& builder, const TextLineGlyph& glyph, const MATRIX& matrix);
// The same outline appended to segments.
bool faceGlyphOutline(const TextLineGlyph& glyph, const MATRIX& matrix, std::vector<CurveSegment>& segments);
// Face glyphs filled at once through the GPU renderer, each run of one colour as one fill.
void drawFaceGlyphs(const std::vector<TextLineGlyph>& glyphs, const RenderTransform& rt, IGPURenderInterface& gpu);

// The software drawing of a text line object: each glyph's outline from its face, filled in the
// glyph's colour through the render transform into the object's edges and fills. With deviceText
// a line whose view draws device text leaves its platform-font glyphs to drawTextLineDevice.
void drawTextLine(SObject& object, const RenderTransform& rt, uint32_t drawFlags, bool deviceText = false);
// At every software render of a line that draws device text: its platform-font glyphs into the pass.
void drawTextLineDevice(SObject& object, const RenderTransform& rt, Rasterizer& rasterizer, RColor* clip);
// The GPU renderer's drawing: the view's device text first (outside clip layers and masks being
// defined), then the other glyphs, anti-aliased or from their outlines.
void drawTextLine(SObject& object, const RenderTransform& rt, IGPURenderInterface& gpu);

} // namespace display
