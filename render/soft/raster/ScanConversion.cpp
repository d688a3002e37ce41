#include "render/soft/raster/ActiveEdge.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterPools.h"
#include "render/soft/raster/RasterTables.h"

#include <algorithm>

namespace render {

namespace {

int32_t saturate32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t fixedToInt(int64_t acc)
{
    return saturate32((acc + 0x8000) >> 16);
}

// n / d in 16.16, halves away from zero, saturated.
int64_t divide16(int64_t n, int64_t d)
{
    if (d == 0)
        return n >= 0 ? INT32_MAX : INT32_MIN;
    __int128 q = (__int128(n) << 16);
    __int128 ad = d < 0 ? -__int128(d) : __int128(d);
    __int128 aq = q < 0 ? -q : q;
    __int128 r = (aq + ad / 2) / ad;
    bool negative = (q < 0) != (d < 0);
    __int128 result = negative ? -r : r;
    return std::clamp<int64_t>(int64_t(std::clamp<__int128>(result, INT64_MIN, INT64_MAX)), INT32_MIN, INT32_MAX);
}

bool seeThrough(const RColor* fill)
{
    return fill->blend != 0 || fill->clipChain != nullptr || fill->groupStack != nullptr;
}

void clearCloneSlots(RColor* fill)
{
    for (; fill; fill = fill->next)
        fill->clearClones();
}

void orient(REdge& e)
{
    if (e.y0 > e.y1) {
        std::swap(e.x0, e.x1);
        std::swap(e.y0, e.y1);
        e.dir = int8_t(-e.dir);
    }
}

} // namespace

bool RasterContext::edgeInBucket(const REdge* edge) const
{
    if (!buckets || bucketCount <= 0)
        return false;
    const int64_t index = std::max<int64_t>(int64_t(edge->y0) - clipSub.ymin, 0);
    if (index >= bucketCount)
        return false;
    for (const REdge* e = buckets[index]; e; e = e->bucketNext)
        if (e == edge)
            return true;
    return false;
}

// Curves taller than the step tables allow, and edges stored bottom-up, become pieces of their own for
// this pass. Pieces wholly outside the clip are dropped before they are split further, so far-off
// geometry costs a bounded number of pieces.
REdge* RasterContext::splitTallCurve(REdge* edge)
{
    REdge* pieces = nullptr;
    REdge* work[64];
    int32_t depth = 0;
    auto copy = [this](const REdge& from) -> REdge* {
        void* memory = tempPool ? tempPool->alloc(sizeof(REdge)) : nullptr;
        return memory ? new (memory) REdge(from) : nullptr;
    };
    REdge* first = copy(*edge);
    if (!first)
        return nullptr;
    work[depth++] = first;
    while (depth > 0) {
        REdge* e = work[--depth];
        int32_t top = std::min({e->y0, e->cy, e->y1});
        int32_t bottom = std::max({e->y0, e->cy, e->y1});
        if (top > clipSub.ymax || bottom <= clipSub.ymin)
            continue;
        orient(*e);
        if (e->isLine || int64_t(e->y1) - e->y0 <= maxCurveHeight || depth + 2 > 64) {
            if (!e->isLine && int64_t(e->y1) - e->y0 > maxCurveHeight) {
                // Out of splitting depth: draw the chord rather than index past the tables.
                e->isLine = 1;
            }
            e->next = pieces;
            pieces = e;
            continue;
        }
        REdge* second = copy(*e);
        if (!second)
            continue;
        int64_t ax = (int64_t(e->x0) + e->cx) >> 1, ay = (int64_t(e->y0) + e->cy) >> 1;
        int64_t bx = (int64_t(e->cx) + e->x1) >> 1, by = (int64_t(e->cy) + e->y1) >> 1;
        int32_t mx = int32_t((ax + bx) >> 1), my = int32_t((ay + by) >> 1);
        second->x0 = mx;
        second->y0 = my;
        second->cx = int32_t(bx);
        second->cy = int32_t(by);
        e->cx = int32_t(ax);
        e->cy = int32_t(ay);
        e->x1 = mx;
        e->y1 = my;
        work[depth++] = e;
        work[depth++] = second;
    }
    return pieces;
}

void RasterContext::insertEdges(REdge* edges, bool clearSlots)
{
    if (!edges || !buckets || bucketCount <= 0)
        return;
    for (REdge* edge = edges; edge; edge = edge->next) {
        if (!edge->fill1) {
            ++badContentCount;
            if (services_.reportBadContent)
                services_.reportBadContent(services_.reportData);
            return;
        }
        if (clearSlots) {
            clearCloneSlots(edge->fill1);
            clearCloneSlots(edge->fill2);
        }
        REdge* pieces = edge;
        bool needsSplit = edge->y0 > edge->y1 || (!edge->isLine && int64_t(edge->y1) - edge->y0 > maxCurveHeight);
        if (needsSplit)
            pieces = splitTallCurve(edge);
        for (REdge* e = pieces; e; e = needsSplit ? e->next : nullptr) {
            if (e->y0 > clipSub.ymax || e->y1 <= clipSub.ymin)
                continue;
            edgeTop = std::min(edgeTop, e->y0);
            edgeBottom = std::max(edgeBottom, e->y1);
            edgeLeft = std::min({edgeLeft, e->x0, e->cx, e->x1});
            edgeRight = std::max({edgeRight, e->x0, e->cx, e->x1});
            int32_t index = int32_t(std::max<int64_t>(int64_t(e->y0) - clipSub.ymin, 0));
            e->bucketNext = buckets[index];
            buckets[index] = e;
        }
    }
    hasWork = 1;
    empty = 0;
}

int32_t RasterContext::edgeClassOf(const REdge& e, int32_t mask) const
{
    bool aliased = !e.isLine || e.x0 != e.x1 || (e.x0 & mask) != 0 || (e.y0 >= clipSub.ymin && (e.y0 & mask) != 0) ||
                   (e.y1 < clipSub.ymax && (e.y1 & mask) != 0);
    if (aliased)
        return 2;
    return e.fill1->kind == RColor::kindClip ? 0 : 1;
}

// Fixed-point lines and curves and vertical edges, the common steps, stay inline in the sub-row loop.
inline void RasterContext::stepEdge(RActiveEdge& a, int32_t row)
{
    if (a.stepKind == stepLineFixed) {
        a.xAcc += a.dx;
        a.x = fixedToInt(a.xAcc);
    } else if (a.stepKind == stepCurveFixed) {
        int64_t target = int64_t(row) << 16;
        while (a.yAcc < target && a.stepsLeft >= 0) {
            a.yAcc += a.dy >> 8;
            a.xAcc += a.dx >> 8;
            a.dx += a.ddx;
            a.dy += a.ddy;
            --a.stepsLeft;
        }
        a.x = fixedToInt(a.xAcc);
    } else if (a.stepKind != stepVertical) {
        stepOtherEdge(a, row);
    }
}

void RasterContext::stepOtherEdge(RActiveEdge& a, int32_t row)
{
    switch (a.stepKind) {
    case stepLineFloat: {
        a.x = roundToInt(a.fxAcc + a.fdx * (float(row) - a.fyAcc));
        break;
    }
    case stepCurveFixed:
    case stepCurveFixedExact: {
        int64_t target = int64_t(row) << 16;
        int64_t xb = a.xAcc, yb = a.yAcc;
        while (a.yAcc < target && a.stepsLeft >= 0) {
            a.yAcc += a.dy >> 8;
            a.xAcc += a.dx >> 8;
            a.dx += a.ddx;
            a.dy += a.ddy;
            --a.stepsLeft;
        }
        if (a.stepKind == stepCurveFixedExact && a.yAcc != yb) {
            int64_t numerator = ((target - a.yAcc) * (a.xAcc - xb) + 0x8000) >> 16;
            a.x = fixedToInt(a.xAcc + divide16(numerator, a.yAcc - yb));
        } else {
            a.x = fixedToInt(a.xAcc);
        }
        break;
    }
    case stepCurveFloat:
    case stepCurveFloatExact: {
        float xb = a.fxAcc, yb = a.fyAcc;
        while (a.fyAcc < float(row) && a.stepsLeft >= 0) {
            a.fyAcc += a.fdy;
            a.fxAcc += a.fdx;
            a.fdx += a.fddx;
            a.fdy += a.fddy;
            --a.stepsLeft;
        }
        if (a.stepKind == stepCurveFloatExact && a.fyAcc != yb)
            a.x = roundToInt(a.fxAcc + (a.fxAcc - xb) * (float(row) - a.fyAcc) / (a.fyAcc - yb));
        else
            a.x = roundToInt(a.fxAcc);
        break;
    }
    default:
        break;
    }
}

void RasterContext::addActiveEdges(int32_t bucketRow, int32_t setupRow)
{
    int32_t index = bucketRow - clipSub.ymin;
    if (!buckets || index < 0 || index >= bucketCount)
        return;
    const RasterTables& tables = rasterTables();
    bool exactRows = factor == 1;
    int32_t mask = factor - 1;
    RActiveEdge* lastInserted = nullptr;
    for (REdge* e = buckets[index]; e; e = e->bucketNext) {
        if (e->y1 <= setupRow || !e->fill1 || !e->fill1->context)
            continue;
        RActiveEdge* a = edgePool ? edgePool->allocEdge() : nullptr;
        if (!a)
            return;
        *a = RActiveEdge{};
        a->yEnd = e->y1;
        a->fill1 = render::forThread(*e->fill1, *this);
        a->fill2 = e->fill2 ? render::forThread(*e->fill2, *this) : nullptr;
        a->dir = e->dir;
        a->rule = e->rule;
        int64_t height = int64_t(e->y1) - e->y0;
        if (e->isLine) {
            if (!floatEdges) {
                int64_t slope = (int64_t(e->x1) - e->x0) * 65536;
                if (height != 0)
                    slope /= height;
                a->dx = slope;
                a->xAcc = int64_t(e->x0) * 65536 + (int64_t(setupRow) - e->y0) * slope;
                a->x = fixedToInt(a->xAcc);
                a->stepKind = slope == 0 ? stepVertical : stepLineFixed;
            } else {
                float slope = float(int64_t(e->x1) - e->x0);
                if (height != 0)
                    slope /= float(height);
                a->fdx = slope;
                a->fxAcc = float(e->x0);
                a->fyAcc = float(e->y0);
                a->x = roundToInt(float(e->x0) + float(int64_t(setupRow) - e->y0) * slope);
                a->stepKind = slope == 0 ? stepVertical : stepLineFloat;
            }
        } else {
            int32_t n = int32_t(std::clamp<int64_t>(2 * height, 0, 512));
            a->stepsLeft = n;
            if (!floatEdges) {
                int64_t s = tables.curveStepTable[n];
                a->dx = 2 * s * (int64_t(e->cx) - e->x0);
                a->dy = 2 * s * (int64_t(e->cy) - e->y0);
                int64_t s2 = ((s * s + (int64_t(1) << 23)) >> 23) & ~int64_t(1);
                a->ddx = s2 * (int64_t(e->x0) - 2 * int64_t(e->cx) + e->x1);
                a->ddy = s2 * (int64_t(e->y0) - 2 * int64_t(e->cy) + e->y1);
                a->xAcc = int64_t(e->x0) << 16;
                a->yAcc = int64_t(e->y0) << 16;
                a->stepKind = exactRows ? stepCurveFixedExact : stepCurveFixed;
            } else {
                float s = tables.curveStepTableFloat[n];
                a->fdx = s * 2 * float(int64_t(e->cx) - e->x0);
                a->fddx = s * s * 2 * float(int64_t(e->x0) + e->x1 - 2 * int64_t(e->cx));
                a->fdy = s * 2 * float(int64_t(e->cy) - e->y0);
                a->fddy = s * s * 2 * float(int64_t(e->y0) + e->y1 - 2 * int64_t(e->cy));
                a->fxAcc = float(e->x0);
                a->fyAcc = float(e->y0);
                a->stepKind = exactRows ? stepCurveFloatExact : stepCurveFloat;
            }
            a->x = e->x0;
            // Exact-row curves interpolate along the chord of the last row's steps, so they are
            // stepped row by row: a band that starts mid-curve then meets the same x as one thread.
            if (exactRows)
                for (int32_t r = e->y0 + 1; r <= setupRow; ++r)
                    stepEdge(*a, r);
            else if (e->y0 < setupRow)
                stepEdge(*a, setupRow);
        }
        a->edgeClass = uint8_t(edgeClassOf(*e, mask));
        ++classCounts[a->edgeClass];

        // Insert in x order, starting from the edge inserted just before.
        RActiveEdge* at = lastInserted;
        if (!at) {
            at = activeHead;
            while (at && at->next && at->next->x <= a->x)
                at = at->next;
            if (at && at->x > a->x)
                at = nullptr;
        } else {
            while (at->next && a->x >= at->next->x)
                at = at->next;
            while (at && at->x > a->x)
                at = at->prev;
        }
        if (!at) {
            a->prev = nullptr;
            a->next = activeHead;
            if (activeHead)
                activeHead->prev = a;
            activeHead = a;
        } else {
            a->prev = at;
            a->next = at->next;
            if (at->next)
                at->next->prev = a;
            at->next = a;
        }
        lastInserted = a;
    }
}

void RasterContext::sortActiveEdges()
{
    if (!needsSort)
        return;
    needsSort = 0;
    // Edges inserted since keep the order before the first edge that passed another.
    RActiveEdge* e = sortFrom_ && sortFrom_->prev ? sortFrom_ : activeHead ? activeHead->next : nullptr;
    sortFrom_ = nullptr;
    while (e) {
        RActiveEdge* following = e->next;
        if (e->x < e->prev->x)
            moveBackInOrder(e);
        e = following;
    }
}

inline bool RasterContext::isVisibleChange(const RColor* fill, bool inList) const
{
    for (const RColor* q = visibleHead; q; q = q->nextOn) {
        if (inList ? q == fill : q->layerKey <= fill->layerKey)
            return true;
        if (!seeThrough(q))
            return false;
    }
    return true;
}

inline void RasterContext::removeFromVisible(RColor* fill)
{
    if (fill->prevOn)
        fill->prevOn->nextOn = fill->nextOn;
    else
        visibleHead = fill->nextOn;
    if (fill->nextOn)
        fill->nextOn->prevOn = fill->prevOn;
    else
        visibleLast = fill->prevOn;
    fill->nextOn = fill->prevOn = nullptr;
    fill->winding = 0;
}

inline void RasterContext::insertIntoVisible(RColor* fill)
{
    RColor* after = nullptr;
    RColor* hint = fill->insertHint;
    bool hintLinked = hint && (hint->nextOn || hint->prevOn || hint == visibleHead) && hint->winding != 0;
    RColor* q = visibleHead;
    if (hintLinked && hint->layerKey > fill->layerKey) {
        after = hint;
        q = hint->nextOn;
    }
    while (q && q->layerKey > fill->layerKey) {
        after = q;
        q = q->nextOn;
    }
    fill->prevOn = after;
    fill->nextOn = q;
    if (after)
        after->nextOn = fill;
    else
        visibleHead = fill;
    if (q)
        q->prevOn = fill;
    else
        visibleLast = fill;
    fill->insertHint = after;
}

inline void RasterContext::toggle(RColor* fill)
{
    if (fill->winding != 0) {
        if (isVisibleChange(fill, true))
            emitSegment(runCursorX_);
        removeFromVisible(fill);
    } else {
        if (isVisibleChange(fill, false))
            emitSegment(runCursorX_);
        insertIntoVisible(fill);
        fill->winding = 1;
    }
}

inline void RasterContext::wind(RColor* fill, int8_t dir)
{
    if (dir == 0)
        return;
    if (fill->winding != 0) {
        uint8_t winding = uint8_t(fill->winding + dir);
        if (winding != 0) {
            fill->winding = winding;
            return;
        }
        if (isVisibleChange(fill, true))
            emitSegment(runCursorX_);
        removeFromVisible(fill);
    } else {
        if (isVisibleChange(fill, false))
            emitSegment(runCursorX_);
        insertIntoVisible(fill);
        fill->winding = uint8_t(dir);
    }
}

// The handler of the edge's rule, inline in the sub-row walk: it runs for every active edge.
[[gnu::always_inline]] inline void RasterContext::applyRule(RActiveEdge* a)
{
    switch (a->rule) {
    case ruleEvenOdd:
        toggle(a->fill1);
        break;
    case ruleNonZero:
        wind(a->fill1, a->dir);
        break;
    default:
        toggle(a->fill1);
        if (a->fill2)
            toggle(a->fill2);
        break;
    }
}

void RasterContext::emptyVisibleList()
{
    for (RColor* q = visibleHead; q;) {
        RColor* following = q->nextOn;
        q->nextOn = q->prevOn = nullptr;
        q->winding = 0;
        q = following;
    }
    visibleHead = visibleLast = nullptr;
}

void RasterContext::scanSubRow()
{
    int32_t y = currentRow;
    if (factor == 1) {
        setDestinationRow(y);
    } else {
        beginSubRowSegments();
    }
    emptyVisibleList();
    lastX = factor == 1 ? clipPixels.xmin : clipSub.xmin;
    // The edges stepped so far are kept in order of their new x: an edge that has passed the one
    // before it moves back at once, after the nearest edge whose x is not greater (edges at equal x
    // keep their order), as an insertion sort of the stepped list would place it.
    int32_t keptX = INT32_MIN;
    // Once a segment has reached the right of the clip, what the edges after it change paints nothing.
    const int32_t rowEnd = factor == 1 ? clipPixels.xmax : clipSub.xmax;
    for (RActiveEdge* a = activeHead; a;) {
        RActiveEdge* following = a->next;
        if (lastX < rowEnd) {
            runCursorX_ = a->x >> rowShift_;
            applyRule(a);
        }
        if (y + 1 < a->yEnd) {
            stepEdge(*a, y + 1);
            if (a->x < keptX)
                moveBackInOrder(a);
            else
                keptX = a->x;
        } else {
            retireEdge(a);
        }
        a = following;
    }
    emptyVisibleList();
}

void RasterContext::moveBackInOrder(RActiveEdge* e)
{
    RActiveEdge* at = e->prev;
    at->next = e->next;
    if (e->next)
        e->next->prev = at;
    while (at && at->x > e->x)
        at = at->prev;
    if (!at) {
        e->prev = nullptr;
        e->next = activeHead;
        activeHead->prev = e;
        activeHead = e;
    } else {
        e->prev = at;
        e->next = at->next;
        if (at->next)
            at->next->prev = e;
        at->next = e;
    }
}

void RasterContext::retireEdge(RActiveEdge* a)
{
    if (a->prev)
        a->prev->next = a->next;
    else
        activeHead = a->next;
    if (a->next)
        a->next->prev = a->prev;
    --classCounts[a->edgeClass];
}

void RasterContext::dispatchRule(RActiveEdge* a)
{
    applyRule(a);
}

} // namespace render
