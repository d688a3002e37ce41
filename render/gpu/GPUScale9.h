#pragma once

#include "display/Geometry.h"

namespace render {

// A scale-9 grid as the display side hands it to the renderer: the inner rectangle, the matrix of
// each of the nine slices, the matrices to the root and from the shape into the grid, and the
// matrix bitmaps and gradients follow when their mapping is asked for.
struct GPUScale9
{
    display::SRECT inner;
    display::MATRIX slices[9];
    display::MATRIX toRoot;
    display::MATRIX composite;
    const display::MATRIX* mapping = nullptr;
};

} // namespace render
