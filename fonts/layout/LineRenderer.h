#pragma once

#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

struct FontFace;

// A cursor cluster of a laid-out line: its edges, the text offsets on its two sides and whether
// they are word boundaries.
struct CursorCluster
{
    int32_t xLeft, xCenter, xRight;
    uint32_t leadingOffset, trailingOffset;
    uint32_t leadingWordBoundary, trailingWordBoundary;
    uint32_t depth;
};

// Receives a line in visual order; every operation is optional.
class LineRenderer
{
public:
    virtual void glyph(FontFace*, uint32_t /*glyph*/, Fixed11 /*size*/, const uint8_t* /*clientArea*/, int32_t /*x*/,
                       int32_t /*y*/, uint32_t /*rotation*/)
    {
    }
    virtual void graphic(uint32_t /*code*/, const uint8_t* /*clientArea*/, int32_t /*x*/, int32_t /*y*/,
                         uint32_t /*rotation*/)
    {
    }
    virtual void beginEmbeddedRun(uint32_t /*reserved*/, int32_t /*x*/, int32_t /*y*/, uint32_t /*rotation*/,
                                  int32_t /*extent1*/, int32_t /*extent2*/)
    {
    }
    virtual void endEmbeddedRun() {}
    // 0 at the line start and after an ordinary cluster, 1 between the parts of a ligature.
    virtual void clusterSeparator(uint32_t /*flag*/) {}
    virtual void cluster(const CursorCluster&) {}

protected:
    ~LineRenderer() = default;
};

} // namespace fonts
