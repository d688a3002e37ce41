#include "display/render/EdgeHitTest.h"

#include "display/CurveSegment.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"

#include <algorithm>

namespace display {

namespace {

constexpr int32_t maxCrossingSplits = 12;

// Crossings of the ray from the point towards +x with the curve.
int32_t edgeCurveCrossings(const CurveSegment& c, SPOINT p, int32_t depth)
{
    int32_t xmin = std::min({c.anchor1.x, c.control.x, c.anchor2.x});
    int32_t xmax = std::max({c.anchor1.x, c.control.x, c.anchor2.x});
    int32_t ymin = std::min({c.anchor1.y, c.control.y, c.anchor2.y});
    int32_t ymax = std::max({c.anchor1.y, c.control.y, c.anchor2.y});
    if (xmax < p.x || p.y < ymin || p.y > ymax)
        return 0;
    bool containsPoint = p.x >= xmin;
    int64_t w = int64_t(xmax) - xmin, h = int64_t(ymax) - ymin;
    if (containsPoint && depth < maxCrossingSplits &&
        pointLength({int32_t(std::min<int64_t>(w, INT32_MAX / 2)), int32_t(std::min<int64_t>(h, INT32_MAX / 2))}) > 4) {
        CurveSegment first, second;
        c.splitHalf(first, second);
        return edgeCurveCrossings(first, p, depth + 1) + edgeCurveCrossings(second, p, depth + 1);
    }
    int32_t y0 = std::min(c.anchor1.y, c.anchor2.y);
    int32_t y1 = std::max(c.anchor1.y, c.anchor2.y);
    return (y0 <= p.y && p.y < y1) ? 1 : 0;
}

} // namespace

bool hitTestEdges(REdge* edges, RColor* colours, SPOINT point)
{
    bool crossed = false;
    for (REdge* e = edges; e; e = e->next) {
        if (!e->fill1 || point.y < e->y0 || point.y >= e->y1)
            continue;
        CurveSegment c{{e->x0, e->y0}, {e->cx, e->cy}, {e->x1, e->y1}};
        if (edgeCurveCrossings(c, point, 0) == 0)
            continue;
        crossed = true;
        switch (e->rule) {
        case ruleNonZero:
            e->fill1->winding = uint8_t(e->fill1->winding + e->dir);
            break;
        case ruleEvenOdd:
            e->fill1->winding ^= 1;
            break;
        default:
            e->fill1->winding ^= 1;
            if (e->fill2)
                e->fill2->winding ^= 1;
            break;
        }
    }
    if (!crossed || !colours)
        return false;
    bool hit = false;
    for (RColor* c = colours; c; c = c->next) {
        hit |= c->winding != 0;
        c->winding = 0;
    }
    return hit;
}

} // namespace display
