// Hit tests of one object (by text bounds, by edges, by a winding count over a subtree) and the
// nearest-point search that touch input adds.

#include "display/HitTest.h"

#include "display/ClipActions.h"
#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Layer3DProjector.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptObjectQueries.h"
#include "display/ScriptPlayer.h"
#include "display/render/EdgeHitTest.h"
#include "display/render/REdge.h"
#include "display/render/RenderTransform.h"

#include <algorithm>
#include <cstdlib>

namespace display {

namespace {

constexpr int32_t kindTextLine = 14;
constexpr uint32_t edgesOnlyDraw = 1;

bool containsPoint(const SRECT& r, SPOINT p)
{
    return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

MATRIX composed(const SObject& child, const MATRIX& parentMatrix)
{
    MATRIX own = child.matrix, outer = parentMatrix;
    return MATRIX::concat(own, outer);
}

void buildEdgesOnly(SObject& o, const MATRIX& own, const Scale9Grid* grid, int maskMode)
{
    RenderTransform rt;
    rt.matrix = own;
    rt.grid = grid;
    o.buildAndDraw(rt, edgesOnlyDraw, maskMode);
}

void offerNearestEndpoint(const SObject& o, SPOINT p, NearestPoint& np)
{
    SPOINT endpoint;
    if (nearestEdgeEndpoint(o.edges, p, endpoint))
        np.consider(endpoint);
}

// Adds the crossings of the subtree's single-sided fills on the ray from p to counter.
void addWinding(SObject& o, const MATRIX& own, SPOINT p, bool maskMode, int32_t& counter)
{
    buildEdgesOnly(o, own, nullptr, maskMode ? 1 : 0);
    for (const REdge* e = o.edges; e; e = e->next) {
        if (p.y < e->y0 || p.y >= e->y1 || !e->fill1 || e->fill2)
            continue;
        const CurveSegment curve {{e->x0, e->y0}, {e->cx, e->cy}, {e->x1, e->y1}, e->isLine != 0};
        if (curve.rayCrossings(p))
            counter += e->dir;
    }
    for (SObject* child = o.firstChildInReach(); child; child = child->nextSibling)
        addWinding(*child, composed(*child, own), p, maskMode, counter);
}

} // namespace

void NearestPoint::consider(SPOINT candidate)
{
    const int64_t dx = std::abs(int64_t(candidate.x) - point.x);
    const int64_t dy = std::abs(int64_t(candidate.y) - point.y);
    if (dx >= bestDistance || dy >= bestDistance)
        return;
    const int32_t d = pointLength({int32_t(dx), int32_t(dy)});
    if (d < bestDistance) {
        bestDistance = d;
        bestPoint = candidate;
    }
}

void ProximitySearch::clear()
{
    bestObject = nullptr;
    firstObject = nullptr;
    bestPoint = SPOINT();
    bestDistance = 0;
    radius = 0;
}

void ProximitySearch::init(SPOINT p, int32_t rx, int32_t ry, const SRECT& searchRect)
{
    clear();
    point = p;
    radiusX = rx;
    radiusY = ry;
    radius = std::max(rx, ry);
    bestDistance = radius;
    rect = searchRect;
}

void ProximitySearch::consider(SObject* obj, const NearestPoint& np)
{
    if (bestDistance > 0 && np.bestDistance < bestDistance && containsPoint(rect, np.bestPoint)) {
        bestObject = obj;
        bestPoint = np.bestPoint;
        bestDistance = np.bestDistance;
    }
}

void matrixAxisLengths(const MATRIX& m, int32_t out[2])
{
    if (m.isFloat()) {
        auto fixed = [](float v) { return int32_t(std::clamp(v * 65536.0f, -2.0e9f, 2.0e9f)); };
        out[0] = pointLength({fixed(m.fa()), fixed(m.fb())});
        out[1] = pointLength({fixed(m.fc()), fixed(m.fd())});
        return;
    }
    out[0] = pointLength({m.a, m.b});
    out[1] = pointLength({m.c, m.d});
}

SPOINT clampPointToRect(const SRECT& rect, SPOINT p)
{
    return {std::clamp(p.x, rect.xmin, rect.xmax), std::clamp(p.y, rect.ymin, rect.ymax)};
}

bool nearRect(const MATRIX& m, int32_t radius, SPOINT p, const SRECT& rect)
{
    if (rect.isEmpty())
        return false;
    int32_t lengths[2];
    matrixAxisLengths(m, lengths);
    auto grow = [radius](int32_t length, int32_t extent) {
        const int64_t local = length > 0 ? int64_t(radius) * 65536 / length : 0;
        return std::max<int64_t>(0, local - extent / 2);
    };
    const int64_t gx = grow(lengths[0], rect.xmax - rect.xmin);
    const int64_t gy = grow(lengths[1], rect.ymax - rect.ymin);
    return p.x >= rect.xmin - gx && p.x <= rect.xmax + gx && p.y >= rect.ymin - gy && p.y <= rect.ymax + gy;
}

bool nearestEdgeEndpoint(const REdge* edges, SPOINT p, SPOINT& out)
{
    bool found = false;
    int64_t best = 0;
    auto consider = [&](int32_t x, int32_t y) {
        const int64_t dx = int64_t(x) - p.x, dy = int64_t(y) - p.y;
        const int64_t d = dx * dx + dy * dy;
        if (d > 0 && (!found || d < best)) {
            found = true;
            best = d;
            out = {x, y};
        }
    };
    for (const REdge* e = edges; e; e = e->next) {
        consider(e->x0, e->y0);
        consider(e->x1, e->y1);
    }
    return found;
}

ScriptObjectQueries* SObject::scriptQueries() const
{
    DisplayList* list = displayList();
    return list && list->player() ? list->player()->scriptQueries : nullptr;
}

bool SObject::flatPointOf3DLayer(const MATRIX& own, SPOINT& p, const SObject* flatOf) const
{
    if (!has3DMatrix())
        return true;
    // Without the projection maths the layer is hit where it lies flat.
    const Layer3DProjector* projector = layer3DProjector();
    if (!projector)
        return true;
    SPOINT device = p;
    if (const SObject* around = flatOf) {
        // p lies in the flat rendering of the layer around, as own does: back to where it shows.
        MATRIX inverse;
        if (!own.invert(inverse, own.isFloat()))
            return false;
        MATRIX toAround = matrix;
        for (const SObject* up = parent; up && up != around; up = up->parent) {
            // What a scroll rectangle holds is moved by its origin, taken as it is inside a 3-D layer's
            // rendering, as concatenated3DMatrix takes it.
            if (const RenderRoot* scrolled = up->layer(); scrolled && scrolled->scrolls() && up->has3DLayer() && !up->has3DMatrix()) {
                toAround.tx -= scrolled->options.scrollX;
                toAround.ty -= scrolled->options.scrollY;
            }
            MATRIX step = up->matrix;
            toAround = MATRIX::concat(toAround, step);
        }
        if (!projector->devicePoint(*around, toAround.transformPoint(inverse.transformPoint(p)), device, nullptr))
            return false;
    }
    SPOINT local;
    if (!projector->localPoint(*this, device, local))
        return false;
    p = own.transformPoint(local);
    return true;
}

bool SObject::hitTestPoint(const MATRIX& own, const Scale9Grid* grid, SPOINT p, NearestPoint* nearest, bool asButton)
{
    if (kind == kindTextLine || kind == SCharacter::EditText) {
        MATRIX inverse;
        if (!own.invert(inverse, own.isFloat()))
            return false;
        const SPOINT local = inverse.transformPoint(p);
        const SRECT bounds = getBounds();
        if (containsPoint(bounds, local))
            return true;
        if (nearest && !bounds.isEmpty() && nearRect(own, nearest->radius, local, bounds))
            nearest->consider(own.transformPoint(clampPointToRect(bounds, local)));
        return false;
    }
    if (asButton) {
        if (!hasButtonHandlers())
            return false;
        int32_t counter = 0;
        addWinding(*this, own, p, true, counter);
        return counter != 0;
    }
    bool hit = false;
    if (containsPoint(deviceBounds, p)) {
        buildEdgesOnly(*this, own, grid, 0);
        hit = edges && hitTestEdges(edges, colors, p);
        if (nearest)
            offerNearestEndpoint(*this, p, *nearest);
    }
    if (nearest && !deviceBounds.isEmpty()) {
        const int64_t gx = std::max<int64_t>(0, nearest->radius - (int64_t(deviceBounds.xmax) - deviceBounds.xmin) / 2);
        const int64_t gy = std::max<int64_t>(0, nearest->radius - (int64_t(deviceBounds.ymax) - deviceBounds.ymin) / 2);
        if (p.x >= deviceBounds.xmin - gx && p.x <= deviceBounds.xmax + gx && p.y >= deviceBounds.ymin - gy &&
            p.y <= deviceBounds.ymax + gy) {
            buildEdgesOnly(*this, own, grid, 0);
            offerNearestEndpoint(*this, p, *nearest);
        }
    }
    return hit;
}

SObject* SObject::hitTestWinding(const MATRIX& parentMatrix, SPOINT p, bool asMask)
{
    const MATRIX own = composed(*this, parentMatrix);
    bool hit;
    if (swfVersion() <= 5) {
        const SRECT saved = deviceBounds;
        deviceBounds = computeDeviceBounds(own);
        hit = hitTestPoint(own, nullptr, p, nullptr, false);
        deviceBounds = saved;
    } else {
        int32_t counter = 0;
        addWinding(*this, own, p, asMask, counter);
        hit = counter != 0;
    }
    if (asMask)
        return hit ? this : nullptr;
    if (hit)
        return nextSibling;
    SObject* s = nextSibling;
    while (s && s->depth <= clipDepth())
        s = s->nextSibling;
    return s;
}

bool trackAsMenu(const SObject& object)
{
    const bool flagged = object.kind == SCharacter::Button && object.character && (object.character->trackAsMenu & 1);
    ScriptObjectQueries* queries = object.scriptQueries();
    return queries ? queries->legacyBoolProperty(object, "trackAsMenu", flagged) : flagged;
}

bool SObject::hasButtonHandlers() const
{
    if (!timeline || (kind != SCharacter::Sprite && kind != SCharacter::RuntimePlaceholder))
        return false;
    ScriptObjectQueries* queries = scriptQueries();
    if (scriptObject())
        return queries && queries->isSprite(*this) && (queries->interactiveFlags(*this) & ScriptObjectQueries::ButtonMode);
    if (timeline->movie() && timeline->movie()->isQS3())
        return false;
    uint32_t handlers = queries ? queries->clipEventFlags(*this) : 0;
    // The clip's placed handlers count whether or not a script side is there to ask.
    if (const ClipActions* placed = timeline->clipActionsIfAny())
        handlers |= placed->allEventBits();
    return handlers & buttonHandlerEvents;
}

} // namespace display
