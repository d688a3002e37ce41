#pragma once

#include <cstdint>

namespace display {

class SObject;
struct RenderTransform;

// The software drawing of a text line object: each glyph's outline from its face, filled in the
// glyph's colour through the render transform into the object's edges and fills.
void drawTextLine(SObject& object, const RenderTransform& rt, uint32_t drawFlags);

} // namespace display
