#pragma once

#include "display/Geometry.h"

namespace display {

struct RColor;
struct REdge;

// Whether the point (in the edges' units) lies in any fill of the colour list. The fills' winding
// bytes are used as scratch and left at 0.
bool hitTestEdges(REdge* edges, RColor* colours, SPOINT point);

} // namespace display
