#include "render/soft/raster/CurveOperations.h"

namespace render {

using display::CurveSegment;
using display::SPOINT;

namespace {

SPOINT lerpPoint(SPOINT a, SPOINT b, int32_t t)
{
    return {int32_t(a.x + ((int64_t(b.x) - a.x) * t + 0x8000) / 0x10000),
            int32_t(a.y + ((int64_t(b.y) - a.y) * t + 0x8000) / 0x10000)};
}

SPOINT midpoint(SPOINT a, SPOINT b)
{
    return {int32_t((int64_t(a.x) + b.x) >> 1), int32_t((int64_t(a.y) + b.y) >> 1)};
}

} // namespace

void splitCurveAt(const CurveSegment& c, int32_t t, CurveSegment& first, CurveSegment& second)
{
    SPOINT a = lerpPoint(c.anchor1, c.control, t);
    SPOINT b = lerpPoint(c.control, c.anchor2, t);
    SPOINT m = lerpPoint(a, b, t);
    first = {c.anchor1, a, m};
    second = {m, b, c.anchor2};
}

void splitCurveHalf(const CurveSegment& c, CurveSegment& first, CurveSegment& second)
{
    SPOINT a = midpoint(c.anchor1, c.control);
    SPOINT b = midpoint(c.control, c.anchor2);
    SPOINT m = midpoint(a, b);
    first = {c.anchor1, a, m};
    second = {m, b, c.anchor2};
}

CurveSegment reverseCurve(const CurveSegment& c)
{
    return {c.anchor2, c.control, c.anchor1};
}

} // namespace render
