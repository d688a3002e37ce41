#pragma once

#include "display/Geometry.h"

#include <cstdint>

namespace display {

class IGPURenderInterface;
class SObject;
struct RColor;
struct REdge;
struct RenderTransform;

// Device pixels back to bitmap pixels for bitmap matrix B drawn through R at raster scale s, in 16.16;
// the identity when the result is singular or out of range.
MATRIX bitmapSamplingMatrix(const MATRIX& R, const MATRIX& B, int32_t s, bool version8);
// R draws bitmap pixels one to one onto device pixels (no rotation or skew, a and d equal s / 20).
bool drawnUnscaled(const MATRIX& R, int32_t s);
// Rounds the translation to whole device pixels of s units.
void snapTranslation(MATRIX& R, int32_t s);

struct RectEdgeOptions {
    int32_t scale = 1;
    // The fill's bitmap asks for corners on whole pixels.
    bool snapCorners = false;
    // Capture mode of content version 9 and later: even-odd in drawing order, horizontal edges kept.
    bool evenOdd = false;
};
// A rectangle (twips) through m as four straight edges of one fill, prepended to the list.
void addRectEdges(const SRECT& rect, const MATRIX& m, RColor* fill, const RectEdgeOptions& options, SObject& object);
// A rectangle of exactly two vertical edges with its sides and, when tall enough, its ends moved onto
// whole pixels; narrow or short rectangles keep their fractional edges.
void snapRectEdges(REdge* first, int32_t s);

// The software branch of a bitmap shape: its bitmap's rectangle filled with the bitmap.
void drawBitmapShape(SObject& object, RenderTransform& rt, uint32_t drawFlags);
// A video object's current frame over its character's rectangle, through its decoder host: on the
// software stage and through the GPU renderer.
void drawVideo(SObject& object, RenderTransform& rt, uint32_t drawFlags);
void drawVideo(SObject& object, const RenderTransform& rt, IGPURenderInterface& gpu);

} // namespace display
