#pragma once

#include "render/soft/raster/LanePixel.h"

#include <cstdint>

namespace display {
struct RColor;
}

namespace render {

class ShaderInterpreter;
using display::RColor;

// Paints the fills whose pixels come from elsewhere: glyph coverage (kinds 3 and 4), shaders (kind 7)
// and the shader blend mode (SoftFillPainter).
class FillPainter {
 public:
    virtual ~FillPainter() = default;

    // Composites the fill over buffer pixels [x0, x1) of the fill's current row.
    virtual void paintSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer) = 0;
    // The fill's colour at pixel (x, current row), given the colour composited below it.
    virtual LanePixel paintPixel(RColor& fill, int32_t x, const LanePixel& below) = 0;
    // Blend mode 15 of a layer's composite over the pixels below it, through the layer's shader instance
    // for this thread; a layer without one composites normally.
    virtual void blendShaderSpan(ShaderInterpreter* instance, const LanePixel* source, LanePixel* destination,
                                 int32_t count, bool singleSource) = 0;
};

} // namespace render
