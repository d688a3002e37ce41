#pragma once

#include <cstdint>

namespace display {

class EdgeBuilder;
class SObject;
struct MATRIX;
struct RenderTransform;
struct TextLineGlyph;

// The glyph's outline from its face, placed at its origin and through the matrix, into the
// builder's current fill; false when the face has no outline for it.
bool addFaceGlyph(EdgeBuilder& builder, const TextLineGlyph& glyph, const MATRIX& matrix);

// The software drawing of a text line object: each glyph's outline from its face, filled in the
// glyph's colour through the render transform into the object's edges and fills.
void drawTextLine(SObject& object, const RenderTransform& rt, uint32_t drawFlags);

} // namespace display
