#pragma once

#include "display/Geometry.h"
#include "display/RotationAndPosition.h"

#include <cstdint>

namespace display {

// The 3-D transform of an object rendered as a 3-D layer. The matrix is single precision in
// row-vector form (a point is multiplied from the left, row 3 holds the translation, in twips);
// the rasterizer's 4 x 4 arithmetic reads and writes it as its own matrix type.
struct Layer3DRecord {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The rotations, position and scale script last read or wrote, kept so that a rotation write
    // does not lose the others to a decomposition's rounding; unset after a width or height write.
    RotationAndPosition components;
    double scale[3] = {1, 1, 1};
    // Last drawn flattened: its rendering held the 3-D layers inside it as the stage shows them, for
    // its filters or blend mode to act on; else direct, each of those drawn after it through its own
    // perspective.
    bool flattened = false;
    // Where the bounds pass of the calc step numbered boundsPass (DisplayList::boundsPass) found the
    // layer shows, the 3-D layers inside included (device units), for that step's layer updates.
    SRECT projectedBounds;
    uint32_t boundsPass = 0;
};

} // namespace display
