#include "display/CurveSegment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace display {

namespace {

int32_t lerpFixed(int32_t a, int32_t b, int32_t t)
{
    return a + int32_t((int64_t(t) * (int64_t(b) - a) + 0x8000) >> 16);
}

SPOINT lerpPoint(SPOINT a, SPOINT b, int32_t t)
{
    return {lerpFixed(a.x, b.x, t), lerpFixed(a.y, b.y, t)};
}

// The quadratic's value at its extremum on one axis, when the extremum lies inside the segment.
bool axisExtremum(int32_t a0, int32_t c, int32_t a2, int32_t& value)
{
    const int64_t s = int64_t(a0) - 2 * int64_t(c) + a2;
    const int64_t d = int64_t(a0) - c;
    if (s == 0 || d == 0 || (s > 0) != (d > 0) || std::llabs(s) < std::llabs(d))
        return false;
    const int64_t t = fixedDiv(d, s);
    const int64_t twoTD = (2 * t * d + 0x8000) >> 16;
    const int64_t tSquared = (t * t + 0x8000) >> 16;
    const int64_t tSquaredS = (tSquared * s + 0x8000) >> 16;
    value = int32_t(std::clamp<int64_t>(a0 - twoTD + tSquaredS, INT32_MIN, INT32_MAX));
    return true;
}

} // namespace

void CurveSegment::setCurve(SPOINT a1, SPOINT c, SPOINT a2)
{
    anchor1 = a1;
    control = c;
    anchor2 = a2;
    isLine = false;
}

void CurveSegment::setCurveFromFloats(float x1, float y1, float cx, float cy, float x2, float y2)
{
    setCurve({int32_t(lrintf(x1)), int32_t(lrintf(y1))}, {int32_t(lrintf(cx)), int32_t(lrintf(cy))},
        {int32_t(lrintf(x2)), int32_t(lrintf(y2))});
}

void CurveSegment::setLine(SPOINT a1, SPOINT a2)
{
    anchor1 = a1;
    anchor2 = a2;
    control = pointMidpoint(a1, a2);
    isLine = true;
}

void CurveSegment::setLineFromFloats(float x1, float y1, float x2, float y2)
{
    anchor1 = {int32_t(lrintf(x1)), int32_t(lrintf(y1))};
    anchor2 = {int32_t(lrintf(x2)), int32_t(lrintf(y2))};
    control = {int32_t(lrintf((x1 + x2) * 0.5f)), int32_t(lrintf((y1 + y2) * 0.5f))};
    isLine = true;
}

SRECT CurveSegment::hullBounds() const
{
    SRECT r;
    rectIncludePoint(r, anchor1);
    rectIncludePoint(r, anchor2);
    if (!isLine)
        rectIncludePoint(r, control);
    return r;
}

SRECT CurveSegment::tightBounds() const
{
    SRECT r;
    rectIncludePoint(r, anchor1);
    rectIncludePoint(r, anchor2);
    if (isLine)
        return r;
    int32_t value;
    if (axisExtremum(anchor1.x, control.x, anchor2.x, value))
        rectIncludePoint(r, {value, r.ymin});
    if (axisExtremum(anchor1.y, control.y, anchor2.y, value))
        rectIncludePoint(r, {r.xmin, value});
    return r;
}

int32_t CurveSegment::flatness() const
{
    if (isLine)
        return 0;
    const SPOINT middle = pointMidpoint(anchor1, anchor2);
    const int32_t dx = std::abs(middle.x - control.x), dy = std::abs(middle.y - control.y);
    return std::max(dx, dy) + std::min(dx, dy) / 2;
}

void CurveSegment::splitHalf(CurveSegment& first, CurveSegment& second) const
{
    const SPOINT c1 = pointMidpoint(anchor1, control), c2 = pointMidpoint(control, anchor2);
    const SPOINT middle = pointMidpoint(c1, c2);
    first = {anchor1, c1, middle, isLine};
    second = {middle, c2, anchor2, isLine};
}

void CurveSegment::splitAt(int32_t t, CurveSegment& first, CurveSegment& second) const
{
    const SPOINT c1 = lerpPoint(anchor1, control, t), c2 = lerpPoint(control, anchor2, t);
    const SPOINT middle = lerpPoint(c1, c2, t);
    first = {anchor1, c1, middle, isLine};
    second = {middle, c2, anchor2, isLine};
}

CurveSegment CurveSegment::reversedCopy() const
{
    return {anchor2, control, anchor1, isLine};
}

void CurveSegment::reverse()
{
    std::swap(anchor1, anchor2);
}

int CurveSegment::rayCrossings(SPOINT point, int depth) const
{
    const SRECT hull = hullBounds();
    if (hull.xmax < point.x || point.y < hull.ymin || point.y >= hull.ymax)
        return 0;
    if (point.x >= hull.xmin && depth <= 11 && pointLength({hull.xmax - hull.xmin, hull.ymax - hull.ymin}) > 4) {
        CurveSegment first, second;
        splitHalf(first, second);
        return first.rayCrossings(point, depth + 1) + second.rayCrossings(point, depth + 1);
    }
    if (anchor1.y == anchor2.y)
        return 0;
    return std::min(anchor1.y, anchor2.y) <= point.y && point.y < std::max(anchor1.y, anchor2.y) ? 1 : 0;
}

bool CurveSegment::needsSplit() const
{
    if (isLine)
        return false;
    const SPOINT middle = pointMidpoint(anchor1, anchor2);
    const int32_t l = approxDistance(control, middle);
    const int32_t c = approxDistance(anchor1, anchor2);
    return l > 6 && c < 2 * l;
}

CurveSegment CurveSegment::offsetCurve(SPOINT from, SPOINT to) const
{
    const SPOINT startArm {control.x - anchor1.x, control.y - anchor1.y};
    const SPOINT endArm {control.x - anchor2.x, control.y - anchor2.y};
    const bool useStart = pointLength(startArm) >= pointLength(endArm);
    const int32_t oldChord = pointDistance(anchor1, anchor2);
    const int32_t newChord = pointDistance(from, to);
    int32_t ratio = 0x10000;
    if (newChord == 0)
        ratio = 0;
    else if (oldChord != 0)
        ratio = fixedDiv(newChord, oldChord);
    const SPOINT arm = useStart ? startArm : endArm;
    const SPOINT base = useStart ? from : to;
    CurveSegment out;
    out.setCurve(from, {base.x + fixedMul(arm.x, ratio), base.y + fixedMul(arm.y, ratio)}, to);
    return out;
}

} // namespace display
