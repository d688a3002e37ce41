#pragma once

#include "display/CurveSegment.h"

#include <cstdint>

// The few quadratic-segment operations the rasterizer needs, kept apart so that they fold into the
// display side's own curve operations once those exist.
namespace render {

// Splits at t in 16.16 (0x8000 is the middle).
void splitCurveAt(const display::CurveSegment& curve, int32_t t, display::CurveSegment& first,
                  display::CurveSegment& second);
void splitCurveHalf(const display::CurveSegment& curve, display::CurveSegment& first, display::CurveSegment& second);
display::CurveSegment reverseCurve(const display::CurveSegment& curve);

} // namespace render
