#include "display/render/EdgeBuilder.h"

#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"

#include <algorithm>
#include <cstdlib>

namespace display {

namespace {

constexpr int32_t pinLow = -32640;
constexpr int32_t pinHigh = 32639;

bool outside16(int32_t v)
{
    return v < -0x8000 || v > 0x7fff;
}

bool isBitmapOrGradient(const RColor* fill)
{
    return fill && (fill->kind == RColor::kindBitmap || fill->kind == RColor::kindGradient);
}

} // namespace

EdgeBuilder::EdgeBuilder(DisplayTree* player, DisplayList* displayList, REdge** edgeList)
    : version(player ? player->swfVersion() : 30), player(player), displayList(displayList), edgeList(edgeList)
{
}

bool EdgeBuilder::keepsSegmentsAsDrawn() const
{
    return (displayList && (displayList->graphicsCapture || displayList->nativeLines)) ||
           (player && player->mainList().graphicsCaptureDetached);
}

void EdgeBuilder::addHalves(const CurveSegment& first, const CurveSegment& second)
{
    if (depth >= maxDepth)
        return;
    ++depth;
    addCurve(first);
    addCurve(second);
    --depth;
}

void EdgeBuilder::addSplitHalf(const CurveSegment& segment)
{
    CurveSegment first, second;
    segment.splitHalf(first, second);
    addHalves(first, second);
}

void EdgeBuilder::addCurve(const CurveSegment& segment)
{
    if (keepsSegmentsAsDrawn()) {
        uniteBounds(segment);
        if (!(boundsFlags & BoundsOnly))
            emit(segment, 1);
        return;
    }

    CurveSegment s = segment;
    int8_t direction = 1;
    if (s.anchor2.y < s.anchor1.y) {
        s.reverse();
        direction = -1;
    }
    const int32_t top = s.anchor1.y, bottom = s.anchor2.y;
    const int64_t height = int64_t(bottom) - top;
    const int64_t width = std::llabs(int64_t(s.anchor2.x) - s.anchor1.x);

    if (!s.isLine) {
        if (s.control.y < top || s.control.y > bottom) {
            if (s.control.y < top && top - s.control.y <= 2) {
                s.control.y = top;
            } else if (s.control.y > bottom && s.control.y - bottom <= 2) {
                s.control.y = bottom;
            } else {
                // Split where the curve turns in y, in drawing order so that each half orients itself.
                const int64_t y1 = segment.anchor1.y, cy = segment.control.y, y2 = segment.anchor2.y;
                const int32_t t = fixedDiv(y1 - cy, y1 - 2 * cy + y2);
                CurveSegment first, second;
                segment.splitAt(t, first, second);
                addHalves(first, second);
                return;
            }
        }
        if (height > 256 || (top < 0 && bottom >= 1 && height > INT32_MAX) || (version >= 8 && width > 256)) {
            addSplitHalf(direction < 0 ? s.reversedCopy() : s);
            return;
        }
    } else if (version <= 12 && (height > 0x8000 || width > 0x8000)) {
        addSplitHalf(segment);
        return;
    }
    if (height == 0)
        return;

    uniteBounds(s);
    if (boundsFlags & BoundsOnly)
        return;

    if (version < 13) {
        const int32_t coordinates[6] = {s.anchor1.x, s.anchor1.y, s.control.x, s.control.y, s.anchor2.x, s.anchor2.y};
        if (std::any_of(coordinates, coordinates + 6, outside16)) {
            const SRECT hull = s.hullBounds();
            if (hull.ymax < pinLow || hull.ymin > pinHigh)
                return;
            if (hull.xmax < pinLow || hull.xmin > pinHigh) {
                const int32_t x = hull.xmax < pinLow ? pinLow : pinHigh;
                CurveSegment pinned;
                pinned.setLine({x, std::max(s.anchor1.y, pinLow)}, {x, std::min(s.anchor2.y, pinHigh)});
                emit(pinned, direction);
                return;
            }
            // The halves of the segment in its original order keep its direction.
            addSplitHalf(segment);
            return;
        }
    }
    emit(s, direction);
}

void EdgeBuilder::addPolygon(const SPOINT* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        CurveSegment side;
        side.setLine(points[i], points[(i + 1) % count]);
        addCurve(side);
    }
}

void EdgeBuilder::uniteBounds(const CurveSegment& segment)
{
    if (!(boundsFlags & (PaintBoundsSecond | PaintBoundsFirst | AllFillsBoundsFirst)))
        return;
    CurveSegment mapped = segment;
    if (transformPoints) {
        mapped.anchor1 = matrix.transformPoint(segment.anchor1);
        mapped.control = matrix.transformPoint(segment.control);
        mapped.anchor2 = matrix.transformPoint(segment.anchor2);
    }
    const SRECT bounds = mapped.tightBounds();
    for (RColor* fill : {fill0, fill1}) {
        if (!fill)
            continue;
        if ((boundsFlags & PaintBoundsSecond) && isBitmapOrGradient(fill))
            fill->bounds[1] = rectUnion(fill->bounds[1], bounds);
        if (((boundsFlags & PaintBoundsFirst) && isBitmapOrGradient(fill)) || (boundsFlags & AllFillsBoundsFirst))
            fill->bounds[0] = rectUnion(fill->bounds[0], bounds);
    }
}

void EdgeBuilder::emit(const CurveSegment& s, int8_t direction)
{
    auto* edge = new REdge;
    edge->x0 = s.anchor1.x;
    edge->y0 = s.anchor1.y;
    edge->cx = s.control.x;
    edge->cy = s.control.y;
    edge->x1 = s.anchor2.x;
    edge->y1 = s.anchor2.y;
    const int32_t dx = std::abs(((s.anchor1.x + s.anchor2.x) >> 1) - s.control.x);
    const int32_t dy = std::abs(((s.anchor1.y + s.anchor2.y) >> 1) - s.control.y);
    edge->isLine = s.isLine || std::max(dx, dy) + (std::min(dx, dy) >> 1) < 2;
    edge->dir = direction;
    edge->rule = fillRule;
    edge->fill1 = fill0;
    edge->fill2 = fill1;
    edge->next = *edgeList;
    *edgeList = edge;
}

} // namespace display
