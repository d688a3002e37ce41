#pragma once

#include <cstdint>

namespace fonts {

struct OutlineElement;
struct OutlineSink;

// The cubic of the same curve as the quadratic (pt0, pt1, pt2).
OutlineElement raiseQuadratic(const OutlineElement& quadratic);
// Emits 1 to 15 quadratics through the sink's quadratic handler, more for stronger curvature.
void convertCubicToQuadratics(OutlineSink* sink, const OutlineElement& cubic);
// Emits lines through the sink's line handler, the first from exactly pt0, the last to exactly pt3.
// False when the curve needs more than 10 levels of splitting (the caller records the error).
bool flattenCubic(OutlineSink* sink, const OutlineElement& cubic, int32_t depth);

} // namespace fonts
