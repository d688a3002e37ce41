#include "render/soft/raster/EdgeBuilder.h"

#include "display/CurveSegment.h"

#include <algorithm>

namespace render {

using display::CurveSegment;
using display::SPOINT;

EdgeBuilder::EdgeBuilder(RColor* fill, uint8_t rule) : fill_(fill), rule_(rule) {}

void EdgeBuilder::clear()
{
    edges_.clear();
    curvesAdded_ = 0;
}

void EdgeBuilder::addLine(SPOINT from, SPOINT to)
{
    SPOINT mid{int32_t((int64_t(from.x) + to.x) >> 1), int32_t((int64_t(from.y) + to.y) >> 1)};
    addCurve({from, mid, to}, true);
}

void EdgeBuilder::addCurve(const CurveSegment& curve, bool isLine)
{
    if (!isLine)
        ++curvesAdded_;
    SPOINT mid{int32_t((int64_t(curve.anchor1.x) + curve.anchor2.x) >> 1),
               int32_t((int64_t(curve.anchor1.y) + curve.anchor2.y) >> 1)};
    if (!isLine && display::approxLength({mid.x - curve.control.x, mid.y - curve.control.y}) < 2)
        isLine = true;
    if (isLine) {
        addMonotonic({curve.anchor1, mid, curve.anchor2}, true);
        return;
    }
    int64_t y0 = curve.anchor1.y, cy = curve.control.y, y1 = curve.anchor2.y;
    bool monotonic = (cy >= std::min(y0, y1) && cy <= std::max(y0, y1));
    int64_t denominator = y0 - 2 * cy + y1;
    if (monotonic || denominator == 0) {
        addMonotonic(curve, false);
        return;
    }
    int64_t t = std::clamp<int64_t>(((y0 - cy) << 16) / denominator, 1, 0xffff);
    CurveSegment first, second;
    curve.splitAt(int32_t(t), first, second);
    // The split point is the vertical extreme: both controls take its height.
    first.control.y = first.anchor2.y;
    second.control.y = second.anchor1.y;
    addMonotonic(first, false);
    addMonotonic(second, false);
}

void EdgeBuilder::addMonotonic(const CurveSegment& c, bool isLine)
{
    if (c.anchor1.y == c.anchor2.y)
        return;
    REdge e;
    e.fill1 = fill_;
    e.rule = rule_;
    e.isLine = isLine ? 1 : 0;
    bool down = c.anchor1.y < c.anchor2.y;
    const SPOINT& top = down ? c.anchor1 : c.anchor2;
    const SPOINT& bottom = down ? c.anchor2 : c.anchor1;
    e.x0 = top.x;
    e.y0 = top.y;
    e.cx = c.control.x;
    e.cy = c.control.y;
    e.x1 = bottom.x;
    e.y1 = bottom.y;
    e.dir = down ? 1 : -1;
    edges_.push_back(e);
}

REdge* EdgeBuilder::edges()
{
    for (std::size_t i = 0; i < edges_.size(); ++i)
        edges_[i].next = i + 1 < edges_.size() ? &edges_[i + 1] : nullptr;
    return edges_.empty() ? nullptr : &edges_.front();
}

} // namespace render
