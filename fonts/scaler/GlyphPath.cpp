#include "fonts/scaler/GlyphPath.h"

#include "fonts/core/FixedPoint.h"
#include "fonts/scaler/CffScaler.h"
#include "fonts/scaler/HintMask.h"
#include "fonts/scaler/ScalerMath.h"

#include <algorithm>

#include <cstdlib>
#include <initializer_list>

namespace fonts {

namespace {

constexpr int32_t kSeventenths = 45875;
constexpr int32_t kMinusSeventenths = -45874;
constexpr int32_t kThreetenths = 19661;
constexpr int32_t kSeventeentenths = 111411;
constexpr int32_t kSnapThreshold = 6554; // 0.1

bool samePoint(CharPoint a, CharPoint b)
{
    return a.x == b.x && a.y == b.y;
}

CharPoint plus(CharPoint a, CharPoint b)
{
    return {wrapAdd(a.x, b.x), wrapAdd(a.y, b.y)};
}

} // namespace

void GlyphPath::init(CffScaler* owner, OutlineSink* target, ScalerArray* horizontal, ScalerArray* vertical,
                     HintMask* hintMask, int32_t tx, int32_t ty)
{
    scaler = owner;
    sink = target;
    moves.init(owner->allocator, owner->error, sizeof(HintMove));
    scaleX = owner->glyphMatrix.a;
    shear = owner->glyphMatrix.c;
    scaleY = owner->glyphMatrix.d;
    translateX = tx;
    translateY = ty;
    hstems = horizontal;
    vstems = vertical;
    mask = hintMask;
    hintOrigin = 0;
    darken = owner->darkeningActive;
    xOffset = owner->darkenX;
    yOffset = owner->darkenY;
    const int64_t largest = std::max(std::llabs(xOffset), std::llabs(yOffset));
    miterLimit = int32_t(std::min<int64_t>(2 * largest, INT32_MAX));
    snapThreshold = kSnapThreshold;
    for (HintMap* map : {&hintMap, &firstHintMap, &initialHintMap})
        map->init(&initialHintMap, &moves, &owner->blues, owner->hinting, scaleY, owner->darkenY);
    initialHintMap.initialMap = nullptr;
    movePending = true;
    pathOpen = false;
    elementQueued = false;
    start = current = offsetStart0 = offsetStart1 = {0, 0};
    currentDevice = {0, 0};
}

void GlyphPath::rebuildMap()
{
    hintMap.build(hstems, vstems, mask, hintOrigin, false);
}

OutlinePoint GlyphPath::hintPoint(HintMap* map, CharPoint p)
{
    const int32_t x = wrapAdd(FixedMul(scaleX, p.x), FixedMul(shear, p.y));
    const int32_t y = map->map(p.y);
    const FixedMatrix& o = scaler->outer;
    return {wrapAdd(wrapAdd(FixedMul(o.a, x), FixedMul(o.c, y)), translateX),
            wrapAdd(wrapAdd(FixedMul(o.b, x), FixedMul(o.d, y)), translateY)};
}

CharPoint GlyphPath::computeOffset(CharPoint from, CharPoint to)
{
    if (!darken)
        return {0, 0};
    sink->winding.addSegment(from.x, from.y, to.x, to.y);
    int32_t dx = wrapSub(to.x, from.x), dy = wrapSub(to.y, from.y);
    if (scaler->reverseWinding) {
        dx = wrapSub(0, dx);
        dy = wrapSub(0, dy);
    }
    const int32_t X = xOffset, Y = yOffset;
    const int64_t ax = dx, ay = dy;
    if (dx >= 0) {
        if (dy >= 0) {
            if (ax > 2 * ay)
                return {0, 0};
            if (ay > 2 * ax)
                return {X, Y};
            return {FixedMul(X, kSeventenths), FixedMul(Y, kThreetenths)};
        }
        if (ax > -2 * ay)
            return {0, 0};
        if (-ay > 2 * ax)
            return {-X, Y};
        return {FixedMul(X, kMinusSeventenths), FixedMul(Y, kThreetenths)};
    }
    if (dy >= 0) {
        if (-ax > 2 * ay)
            return {0, wrapAdd(Y, Y)};
        if (ay > -2 * ax)
            return {X, Y};
        return {FixedMul(X, kSeventenths), FixedMul(Y, kSeventeentenths)};
    }
    if (-ax > -2 * ay)
        return {0, wrapAdd(Y, Y)};
    if (-ay > -2 * ax)
        return {-X, Y};
    return {FixedMul(X, kMinusSeventenths), FixedMul(Y, kSeventeentenths)};
}

bool GlyphPath::computeIntersection(CharPoint u1, CharPoint u2, CharPoint v1, CharPoint v2, CharPoint* join) const
{
    // Differences in 1/32 so that squares of character-space lengths stay in range.
    const auto scaled = [](int32_t d) { return int32_t((int64_t{d} + 16) >> 5); };
    const CharPoint u{scaled(wrapSub(u2.x, u1.x)), scaled(wrapSub(u2.y, u1.y))};
    const CharPoint v{scaled(wrapSub(v2.x, v1.x)), scaled(wrapSub(v2.y, v1.y))};
    const CharPoint w{scaled(wrapSub(v1.x, u1.x)), scaled(wrapSub(v1.y, u1.y))};
    const auto perp = [](CharPoint a, CharPoint b) { return wrapSub(FixedMul(a.x, b.y), FixedMul(a.y, b.x)); };
    const int32_t denominator = perp(u, v);
    if (denominator == 0)
        return false;
    const int32_t s = FixedDiv(perp(w, v), denominator);
    CharPoint p{wrapAdd(u1.x, FixedMul(s, wrapSub(u2.x, u1.x))), wrapAdd(u1.y, FixedMul(s, wrapSub(u2.y, u1.y)))};
    const auto near = [this](int32_t a, int32_t b) { return std::llabs(int64_t{a} - b) < snapThreshold; };
    if (u1.x == u2.x && near(p.x, u1.x))
        p.x = u1.x;
    if (u1.y == u2.y && near(p.y, u1.y))
        p.y = u1.y;
    if (v1.x == v2.x && near(p.x, v1.x))
        p.x = v1.x;
    if (v1.y == v2.y && near(p.y, v1.y))
        p.y = v1.y;
    const int64_t midX = (int64_t{u2.x} + v1.x) / 2, midY = (int64_t{u2.y} + v1.y) / 2;
    if (std::llabs(p.x - midX) > miterLimit || std::llabs(p.y - midY) > miterLimit)
        return false;
    *join = p;
    return true;
}

void GlyphPath::emit(const OutlineElement& element)
{
    sink->emit(element);
}

void GlyphPath::pushMove(CharPoint p)
{
    if (!hintMap.valid)
        moveTo(start.x, start.y);
    const OutlinePoint device = hintPoint(&hintMap, p);
    emit({OutlineElement::kMove, currentDevice, device, {}, {}});
    currentDevice = device;
    offsetStart0 = p;
}

void GlyphPath::pushPrevElement(HintMap* map, CharPoint* nextP0, CharPoint nextP1, bool closing)
{
    const bool isLine = queuedOperation == OutlineElement::kLine;
    CharPoint end = isLine ? queued[1] : queued[3];
    bool joined = false;
    CharPoint join{};
    if (!samePoint(end, *nextP0)) {
        const CharPoint u1 = isLine ? queued[0] : queued[2];
        if (computeIntersection(u1, end, *nextP0, nextP1, &join)) {
            end = join;
            joined = true;
        }
    }
    if (isLine) {
        const OutlinePoint to = hintPoint(map, end);
        emit({OutlineElement::kLine, currentDevice, to, {}, {}});
        currentDevice = to;
    } else {
        const OutlinePoint c1 = hintPoint(map, queued[1]);
        const OutlinePoint c2 = hintPoint(map, queued[2]);
        const OutlinePoint to = hintPoint(map, end);
        emit({OutlineElement::kCubic, currentDevice, c1, c2, to});
        currentDevice = to;
    }
    if (!joined || closing) {
        const OutlinePoint to = hintPoint(map, *nextP0);
        if (to.x != currentDevice.x || to.y != currentDevice.y) {
            emit({OutlineElement::kLine, currentDevice, to, {}, {}});
            currentDevice = to;
        }
    }
    if (joined)
        *nextP0 = join;
}

void GlyphPath::moveTo(int32_t x, int32_t y)
{
    closeOpenPath();
    start = current = {x, y};
    movePending = true;
    if (!hintMap.valid || mask->isNew)
        rebuildMap();
    firstHintMap = hintMap;
}

void GlyphPath::lineTo(int32_t x, int32_t y)
{
    const CharPoint to{x, y};
    if (samePoint(to, current))
        return;
    const CharPoint offset = computeOffset(current, to);
    CharPoint p0 = plus(current, offset);
    const CharPoint p1 = plus(to, offset);
    if (movePending) {
        pushMove(p0);
        movePending = false;
        pathOpen = true;
        offsetStart1 = p1;
    }
    if (elementQueued)
        pushPrevElement(&hintMap, &p0, p1, false);
    queuedOperation = OutlineElement::kLine;
    queued[0] = p0;
    queued[1] = p1;
    elementQueued = true;
    if (mask->isNew)
        rebuildMap();
    current = to;
}

void GlyphPath::curveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    const CharPoint c1{x1, y1}, c2{x2, y2}, to{x3, y3};
    const CharPoint firstOffset = computeOffset(current, c1);
    if (darken)
        sink->winding.addSegment(x1, y1, x2, y2);
    const CharPoint lastOffset = computeOffset(c2, to);
    CharPoint p0 = plus(current, firstOffset);
    const CharPoint p1 = plus(c1, firstOffset);
    const CharPoint p2 = plus(c2, lastOffset);
    const CharPoint p3 = plus(to, lastOffset);
    if (movePending) {
        pushMove(p0);
        movePending = false;
        pathOpen = true;
        offsetStart1 = p1;
    }
    if (elementQueued)
        pushPrevElement(&hintMap, &p0, p1, false);
    queuedOperation = OutlineElement::kCubic;
    queued[0] = p0;
    queued[1] = p1;
    queued[2] = p2;
    queued[3] = p3;
    elementQueued = true;
    if (mask->isNew)
        rebuildMap();
    current = to;
}

void GlyphPath::closeOpenPath()
{
    if (!pathOpen)
        return;
    lineTo(start.x, start.y);
    if (elementQueued) {
        CharPoint first = offsetStart0;
        pushPrevElement(&firstHintMap, &first, offsetStart1, true);
    }
    movePending = true;
    pathOpen = false;
    elementQueued = false;
}

void GlyphPath::finish()
{
    closeOpenPath();
    moves.release();
}

} // namespace fonts
