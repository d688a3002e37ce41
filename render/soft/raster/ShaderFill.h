#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "render/soft/raster/LanePixel.h"
#include "render/soft/raster/TransformTable.h"

#include <cstdint>
#include <memory>

namespace display {
struct RColor;
}

namespace render {

class ShaderInterpreter;
using display::RColor;

// Kind 7 data: a pixel shader evaluated for every pixel the fill covers. The interpreter set (17
// instances, one per painting thread) belongs to whoever made the fill.
struct ShaderFillData {
    // Device pixel to 16.16 shader-space pixel, as a bitmap fill's.
    display::MATRIX inverse;
    display::ColorTransform transform;
    std::unique_ptr<ColorTransformTable> transformTable;
    ShaderInterpreter* set = nullptr;
    // Pixel-centre alignment in 16.16, as for smoothed bitmaps.
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

// Makes the fill a translucent shader fill; the set's first instance gets unit input matrices.
void setShaderFill(RColor& fill, const display::ColorTransform* transform, const display::MATRIX& inverse,
                   ShaderInterpreter* set);
// The offsets and colour table for the context's content version; every thread's instance takes the
// first instance's inputs now, before bands are painted in parallel.
void prepareShaderFill(ShaderFillData& data, int32_t contentVersion);

// The shader's colours of pixels [x0, x1) of row y into out, computed by instance: the largest multiple
// of four pixels four at a time, then the rest together.
void shaderSpan(const ShaderFillData& data, ShaderInterpreter& instance, int32_t x0, int32_t x1, int32_t y, LanePixel* out);

// Blend mode 15: the instance reads the destination pixels as its background (input 1) and writes its
// output over them; the source pixels (or one source pixel for all) are its foreground (input 2).
void shaderBlendSpan(ShaderInterpreter& instance, const LanePixel* source, LanePixel* destination, int32_t count,
                     bool singleSource);

} // namespace render
