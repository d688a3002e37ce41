#pragma once

// The rasterizer's point test lives with the edges it reads, below the display tree's hit tests.
#include "display/render/EdgeHitTest.h"

namespace render {

using display::hitTestEdges;

} // namespace render
