#pragma once

#include <cstdint>

namespace display {

class SObject;
class ShapeParser;
struct RColor;
struct RenderTransform;

// The software drawing of a static text object: each glyph's outline from its embedded font, drawn
// under the glyph's matrix with the colour of its record into the object's edges and fills.
// Malformed text stops the drawing and is reported to the player; what was drawn stays.
void drawStaticText(SObject& object, const RenderTransform& rt, uint32_t drawFlags);

// One glyph shape read by a parser in glyph mode, filled with colour (owned by the caller). Lives
// beside the shape edges, whose walk it shares.
void buildGlyphEdges(SObject& object, ShapeParser& parser, RColor* colour);

} // namespace display
