#pragma once

#include "render/soft/text/GlyphOutline.h"

#include <cstdint>
#include <vector>

namespace render {

// Grid fitting of outlines already mapped to image pixels, whose distance samples lie at whole
// numbers: edges are paired into stems, stems snapped to pixel boundaries with their rows resolved
// against their neighbours, and every other point follows by interpolation. Both answer false when
// there is nothing to hint or the outline starts without a move; the glyph is then not rendered.

// l: the placement's pixels per normalized unit; stems are paired only up to about a tenth of it apart.
bool hintFilledOutline(std::vector<OutlineElement>& elements, float l);

// Bounds of the mapped outline: the fixed anchors where no recorded line lies on a side.
struct OutlineBounds {
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
};
// Snaps horizontal and vertical lines to sample rows and rounds the stroke width (at least 1); an even
// width moves everything by half a pixel onto pixel boundaries.
bool hintStrokedOutline(std::vector<OutlineElement>& elements, float& strokeWidth, const OutlineBounds& bounds);

// A snapped line or stem: its position, extent across, row and the row it may step down to.
struct HintRow {
    float position = 0;
    float extentMin = 0;
    float extentMax = 0;
    int32_t row = 0;
    int32_t alternative = 0;
    bool mayStepDown = false;
    bool chainMovable = true;
    bool merged = false;
    int32_t neighbourCount = 0;
    int32_t neighbours[4] = {};
};

// Ascending by position (a selection sort: equal positions keep no promised order).
void sortByPosition(std::vector<HintRow>& rows);
// Up to four earlier rows at most three rows below, overlapping by more than 0.2 and not overlapping
// one already collected; nearest first.
void collectNeighbours(std::vector<HintRow>& rows);
// Moves rows so that neighbours one row apart do not touch: a neighbour steps down when it may, a
// chain of movable rows moves down together, or the row itself moves up or joins its neighbour.
void resolveRows(std::vector<HintRow>& rows);

} // namespace render
