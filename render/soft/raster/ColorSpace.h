#pragma once

#include "render/soft/raster/LanePixel.h"

namespace render {

// The bitmap layer's names for the conversions between sRGB and linear light; the maths is the
// rasterizer's one curve (toLinearLight, fromLinearLight).
LanePixel colorToLinear(const LanePixel& colour);
// Lanes that sum 2^shift samples back to sRGB. A pixel whose alpha is 0 after the shift comes back
// all zero: premultiplied colour cannot exceed its alpha.
LanePixel colorToSrgb(const LanePixel& colour, int shift);

} // namespace render
