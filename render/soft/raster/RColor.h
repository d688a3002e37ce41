#pragma once

#include "display/render/RColor.h"
#include "render/soft/raster/LanePixel.h"

#include <cstdint>

namespace render {

class RasterContext;
using display::RColor;

// Kind 0 data: the colour packed for the target (32-bit word, or a 4 × 4 dither pattern of x555).
struct SolidData {
    uint32_t packed = 0;
    uint16_t dither[16] = {};
};

// Unchanged when the kind is the same (and a solid fill has its data); otherwise the old preparation
// and data go and the new kind's data is attached.
void setKind(RColor& fill, uint8_t kind);
// Chooses the fill's paint procedures for the context's target; a no-op once prepared.
void buildCache(RColor& fill, RasterContext* context);
void releaseCache(RColor& fill);
// The fill as the thread of that context sees it.
RColor* forThread(RColor& fill, RasterContext& context);

// The one-pixel colour of a fill at (x, current row), recomputed only when the pixel changed. Inline:
// coverage sums ask it for every fill of every partly covered pixel.
inline void fillColourAt(RColor& fill, int32_t x, int32_t y)
{
    uint32_t key = uint32_t(x & 0xffff) | (uint32_t(y) << 16);
    if (fill.kind == RColor::kindSolid || fill.pixelKey == key)
        return;
    fill.pixelKey = key;
    fill.pixelProc(fill, x);
}

} // namespace render
