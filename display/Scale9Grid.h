#pragma once

#include "display/Geometry.h"

namespace display {

class SObject;

// The nine cell matrices that draw an object's content with its corners unscaled, its edges
// stretched along one axis and its centre along both. Built on the stack for one drawing call.
class Scale9Grid {
public:
    void init(bool floatMode, const MATRIX& outerMatrix);
    // placement stands for the owner's matrix: its own, or a draw's that puts it in its place. False when the
    // grid cannot be used: empty or inverted, rotated or mirrored, or not strictly inside the content.
    bool computeCells(const SObject& owner, const MATRIX& placement, const MATRIX& outerMatrix, const SRECT& gridRect);
    int cellOf(SPOINT p) const;
    SPOINT mapPoint(SPOINT p) const;
    // The same for a float point; the cell is taken from the point rounded to integers.
    void mapPointFloat(float x, float y, float& outX, float& outY) const;
    SRECT mapRect(const SRECT& r) const;
    // The device bounds of all that r holds in the drawn object's coordinates, where mapRect's four corners
    // fall short when the drawn object is turned inside a turned parent.
    SRECT mapBounds(const SRECT& r) const;
    // The same for a rectangle in the grid owner's coordinates, as its content bounds are.
    SRECT mapOwnerRect(const SRECT& r) const;
    // (xmin, ymin), (xmax, ymin) and (xmin, ymax) mapped: the three corners a fill rectangle needs.
    void mapCorners(const SRECT& r, SPOINT out[3]) const;
    int32_t scaleLength(int32_t length) const;

    SRECT grid;
    MATRIX cells[9];
    MATRIX outer;
    MATRIX inner;
};

} // namespace display
