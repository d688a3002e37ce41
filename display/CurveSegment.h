#pragma once

#include "display/Geometry.h"

namespace display {

// A quadratic segment in twips; a line keeps its control point at the midpoint.
struct CurveSegment {
    SPOINT anchor1;
    SPOINT control;
    SPOINT anchor2;
};

} // namespace display
