#pragma once

#include <cstdint>

namespace display {

class GlyphCoverageEngine;
class IGPURenderInterface;
class SObject;
struct RenderTransform;

// The software drawing of an edit text object: the picture of the text field bound to it
// (background, selection highlights, glyph outlines of embedded fonts and device faces, border)
// as the object's edges and fills. An object without a bound field draws nothing.
void drawEditText(SObject& object, const RenderTransform& rt, uint32_t drawFlags);
// The same picture drawn at once through the GPU renderer, back to front.
void drawEditText(SObject& object, const RenderTransform& rt, IGPURenderInterface& gpu);
// The software engine that draws the embedded glyphs of a field on the object asking for advanced
// anti-aliasing; null where they are drawn otherwise.
GlyphCoverageEngine* editTextCoverageEngine(const SObject& object);

} // namespace display
