#pragma once

#include "display/Geometry.h"

namespace display {

// A quadratic segment in twips or sub-pixels; a line keeps its control point at the midpoint of
// its anchors. Shape building, the stroker and hit testing share it.
struct CurveSegment {
    SPOINT anchor1;
    SPOINT control;
    SPOINT anchor2;
    bool isLine = false;

    void setCurve(SPOINT a1, SPOINT c, SPOINT a2);
    void setCurveFromFloats(float x1, float y1, float cx, float cy, float x2, float y2);
    void setLine(SPOINT a1, SPOINT a2);
    void setLineFromFloats(float x1, float y1, float x2, float y2);

    SRECT hullBounds() const;
    // The anchors and, per axis, the curve's extremum when it lies inside the segment.
    SRECT tightBounds() const;
    // Octagonal distance of the control from the chord's midpoint; 0 for a line.
    int32_t flatness() const;
    void splitHalf(CurveSegment& first, CurveSegment& second) const;
    // t in 16.16.
    void splitAt(int32_t t, CurveSegment& first, CurveSegment& second) const;
    CurveSegment reversedCopy() const;
    void reverse();
    // Crossings of the ray from point towards +x.
    int rayCrossings(SPOINT point, int depth = 0) const;
    bool needsSplit() const;
    // The curve moved to run from `from` to `to`, its control following the longer end.
    CurveSegment offsetCurve(SPOINT from, SPOINT to) const;
};

} // namespace display
