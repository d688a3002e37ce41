#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

class LineRenderer;
struct ElementArray;
struct FontFace;

// The six baselines of a face at a size relative to the dominant one.
void lineBaselineTable(FontFace* face, Fixed11 size, uint32_t dominant, bool vertical, int32_t out[6]);

// Places a laid-out line on its baselines and walks it in visual order.
class LineWalker
{
public:
    // lineTable: the line's six baselines and its two extents.
    static void placeBaselines(ElementArray* array, uint32_t first, uint32_t end, const int32_t lineTable[8]);
    // Reorders by level, moves the trailing white space to the paragraph's end of the line, and reports
    // glyphs, graphics, embedded runs and cursor clusters. Errors go to errorOut.
    static void walkLine(ElementArray* array, uint32_t start, uint32_t visibleEnd, uint32_t lineEnd,
                         LineRenderer* renderer, EngineError* errorOut);
};

} // namespace fonts
