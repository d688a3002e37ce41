#include "render/soft/layers/Stroker.h"

#include "player/NumberUtils.h"
#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace render {

using display::CurveSegment;
using display::SPOINT;

namespace {

SPOINT add(SPOINT a, SPOINT b)
{
    return {a.x + b.x, a.y + b.y};
}

SPOINT sub(SPOINT a, SPOINT b)
{
    return {a.x - b.x, a.y - b.y};
}

int32_t rintInt(float v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::rint(v), -2147483520.0f, 2147483520.0f));
}

constexpr int32_t fullCircle = 0x1680000;

} // namespace

Stroker::Stroker(display::EdgeBuilder& builder, int32_t rasterScale, uint16_t styleFlags, uint16_t miterLimit)
    : builder_(builder), rasterScale_(std::max(rasterScale, 1)), styleFlags_(styleFlags), miterLimit_(miterLimit)
{
}

void Stroker::edge(SPOINT from, SPOINT to)
{
    CurveSegment line;
    line.setLine(from, to);
    addToBuilder(line);
}

void Stroker::curve(const CurveSegment& c)
{
    CurveSegment bent = c;
    bent.isLine = false;
    addToBuilder(bent);
}

void Stroker::addToBuilder(const CurveSegment& c)
{
    // The builder may be the shape's own, between edges of its fills: the outline is one fill's.
    RColor* const savedFill0 = builder_.fill0;
    RColor* const savedFill1 = builder_.fill1;
    const uint8_t savedRule = builder_.fillRule;
    builder_.fill0 = fill_;
    builder_.fill1 = nullptr;
    builder_.fillRule = display::ruleNonZero;
    builder_.addCurve(c);
    builder_.fill0 = savedFill0;
    builder_.fill1 = savedFill1;
    builder_.fillRule = savedRule;
}

bool Stroker::nativeLine(const RColor* fill) const
{
    const display::DisplayList* list = builder_.displayList;
    if (!list)
        return false;
    return list->nativeLines || (styleFlags_ == 0 && list->nativeStrokes && fill && fill->kind == RColor::kindSolid);
}

void Stroker::begin(int32_t width, RColor* fill)
{
    fill_ = fill;
    hasPrevious_ = false;
    width_ = std::max(width, rasterScale_);
    native_ = nativeLine(fill);
    if (native_)
        return;
    thick_ = width_ > 3;
    int32_t s = rasterScale_;
    if (hinting() && (s == 2 || s == 4 || s == 8 || s == 16)) {
        int32_t rounded = width_ & ~(s - 1);
        if (rounded != 0)
            width_ = rounded;
    }
}

void Stroker::snap(CurveSegment& c) const
{
    int32_t* coords[6] = {&c.anchor1.x, &c.anchor1.y, &c.control.x, &c.control.y, &c.anchor2.x, &c.anchor2.y};
    auto all = [&](auto f) {
        for (int32_t* v : coords)
            *v = f(*v);
    };
    int32_t s = rasterScale_;
    int32_t w = width_;
    if (hinting()) {
        switch (s) {
        case 2:
            if ((w / 2) % 2)
                all([](int32_t v) { return v | 1; });
            else
                all([](int32_t v) { return (v + 1) & ~1; });
            break;
        case 4:
            if ((w / 4) % 2)
                all([](int32_t v) { return (v & ~3) | 2; });
            else
                all([](int32_t v) { return (v + 2) & ~3; });
            break;
        case 8:
            if ((w / 7) % 2)
                all([](int32_t v) { return (v & ~7) | 4; });
            else
                all([](int32_t v) { return (v + 4) & ~7; });
            break;
        case 16:
            if ((w / 15) % 2)
                all([](int32_t v) { return (v & ~15) | 8; });
            else
                all([](int32_t v) { return (v + 8) & ~15; });
            break;
        default:
            break;
        }
    } else if (c.isLine && (s == 2 || s == 4)) {
        int32_t oddWidthA = s == 2 ? 2 : 4;
        int32_t oddWidthB = s == 2 ? 6 : 12;
        int32_t evenWidth = s == 2 ? 4 : 8;
        int32_t (*rule)(int32_t) = nullptr;
        if (w == oddWidthA || w == oddWidthB)
            rule = s == 2 ? +[](int32_t v) { return v | 1; } : +[](int32_t v) { return (v & ~3) | 2; };
        else if (w == evenWidth)
            rule = s == 2 ? +[](int32_t v) { return (v + 1) & ~1; } : +[](int32_t v) { return (v + 2) & ~3; };
        int32_t minimum = s == 2 ? 6 : 12;
        if (rule) {
            if (c.anchor1.x == c.anchor2.x && std::abs(int64_t(c.anchor2.y) - c.anchor1.y) > minimum) {
                c.anchor1.x = rule(c.anchor1.x);
                c.anchor2.x = rule(c.anchor2.x);
            } else if (c.anchor1.y == c.anchor2.y && std::abs(int64_t(c.anchor2.x) - c.anchor1.x) >= minimum + 1) {
                c.anchor1.y = rule(c.anchor1.y);
                c.anchor2.y = rule(c.anchor2.y);
            }
        }
    }
    if (c.isLine)
        c.control = display::pointMidpoint(c.anchor1, c.anchor2);
}

void Stroker::addSegment(const CurveSegment& c)
{
    if (native_) {
        addToBuilder(c);
        return;
    }
    if (c.anchor1 == c.control && c.control == c.anchor2)
        return;
    if (!thick_ && (!hinting() || rasterScale_ == 1)) {
        if (c.isLine)
            addThinLine(c, false);
        else
            addThinCurve(c, 0);
        return;
    }
    CurveSegment segment = c;
    snap(segment);
    addThickSegment(segment);
}

CurveSegment Stroker::offsetCurve(const CurveSegment& c, SPOINT startOffset, SPOINT endOffset) const
{
    CurveSegment out;
    out.isLine = c.isLine;
    out.anchor1 = add(c.anchor1, startOffset);
    out.anchor2 = add(c.anchor2, endOffset);
    if (c.isLine) {
        out.control = display::pointMidpoint(out.anchor1, out.anchor2);
        return out;
    }
    int32_t oldChord = display::pointDistance(c.anchor1, c.anchor2);
    int32_t ratio = oldChord == 0 ? 0x10000 : display::fixedDiv(display::pointDistance(out.anchor1, out.anchor2), oldChord);
    SPOINT startLeg = sub(c.control, c.anchor1);
    SPOINT endLeg = sub(c.control, c.anchor2);
    bool fromStart = display::approxLength(startLeg) >= display::approxLength(endLeg);
    SPOINT leg = fromStart ? startLeg : endLeg;
    SPOINT scaledLeg{display::fixedMul(leg.x, ratio), display::fixedMul(leg.y, ratio)};
    out.control = add(fromStart ? out.anchor1 : out.anchor2, scaledLeg);
    return out;
}

void Stroker::addThickSegment(const CurveSegment& c)
{
    if (!c.isLine && depth_ <= 4) {
        int32_t bend = display::approxDistance(c.control, display::pointMidpoint(c.anchor1, c.anchor2));
        if (bend > 6 && display::approxDistance(c.anchor1, c.anchor2) < 2 * bend) {
            CurveSegment first, second;
            c.splitHalf(first, second);
            ++depth_;
            addThickSegment(first);
            addThickSegment(second);
            --depth_;
            return;
        }
    }
    SPOINT nS = c.control == c.anchor1 ? SPOINT{c.anchor2.y - c.anchor1.y, c.anchor1.x - c.anchor2.x}
                                       : SPOINT{c.control.y - c.anchor1.y, c.anchor1.x - c.control.x};
    SPOINT nE = nS;
    if (!c.isLine)
        nE = c.control == c.anchor2 ? SPOINT{c.anchor2.y - c.anchor1.y, c.anchor1.x - c.anchor2.x}
                                    : SPOINT{c.anchor2.y - c.control.y, c.control.x - c.anchor2.x};
    display::setVectorLength(nS, width_ / 2);
    display::setVectorLength(nE, width_ / 2);
    SPOINT minusS{-nS.x, -nS.y};
    SPOINT minusE{-nE.x, -nE.y};
    CurveSegment left = offsetCurve(c, nS, nE);
    CurveSegment right = offsetCurve(c, minusS, minusE);
    if (c.isLine) {
        edge(left.anchor2, left.anchor1);
        edge(right.anchor1, right.anchor2);
    } else {
        curve(left.reversedCopy());
        curve(right);
    }
    SPOINT start = c.anchor1;
    SPOINT startLeft = add(start, nS);
    SPOINT startRight = add(start, minusS);
    if (hasPrevious_) {
        bool continuous = start == lastPoint_;
        switch (joinStyle()) {
        case joinRound:
            roundArc(startLeft, lastLeft_, lastPoint_);
            roundArc(lastRight_, startRight, lastPoint_);
            break;
        case joinBevel:
            if (continuous) {
                edge(startLeft, lastLeft_);
                edge(lastRight_, startRight);
            } else {
                roundArc(startLeft, lastLeft_, lastPoint_);
                roundArc(lastRight_, startRight, lastPoint_);
            }
            break;
        case joinMiter:
            if (continuous) {
                miterJoin(previousLeftCurve_, left, lastPoint_, true);
                miterJoin(previousRightCurve_, right, lastPoint_, false);
            } else {
                roundArc(startLeft, lastLeft_, lastPoint_);
                roundArc(lastRight_, startRight, lastPoint_);
            }
            break;
        default:
            break;
        }
    } else {
        firstLeft_ = startLeft;
        firstPoint_ = start;
        firstRight_ = startRight;
        hasPrevious_ = true;
        firstLeftCurve_ = left;
        firstRightCurve_ = right;
    }
    previousLeftCurve_ = left;
    previousRightCurve_ = right;
    lastLeft_ = add(c.anchor2, nE);
    lastPoint_ = c.anchor2;
    lastRight_ = add(c.anchor2, minusE);
}

void Stroker::roundArc(SPOINT p, SPOINT q, SPOINT centre)
{
    if (display::approxDistance(p, q) <= 4) {
        edge(p, q);
        return;
    }
    int32_t a = display::pointAngle(p, centre);
    int32_t b = display::pointAngle(q, centre);
    uint32_t k = uint32_t(std::max(a, b)) + 0x167ffffu;
    k = k - ((k - uint32_t(a)) % uint32_t(fullCircle));
    int32_t sweep = int32_t(k - uint32_t(b));
    if (sweep < 65537 || sweep > 0xb40000) {
        edge(p, q);
        return;
    }
    int32_t n = std::min(std::max(1, (sweep + 0x2c0000) / 0x2d0000), 4);
    int32_t step = -sweep / n;
    int32_t radius = 0;
    if (std::abs(width_) > 1) {
        int32_t cosine = player::fixedCos(step / 2, 16, 16);
        radius = cosine == 0 ? (width_ > 0 ? 0x7fffffff : -0x7fffffff) : display::fixedDiv(width_ / 2, cosine);
    }
    SPOINT controls[5];
    for (int32_t i = 0; i < n; ++i)
        controls[i] = display::pointOnCircle(radius, int32_t(k) + step / 2 + i * step, centre);
    SPOINT from = p;
    for (int32_t i = 0; i < n; ++i) {
        SPOINT to = i + 1 == n ? q : display::pointMidpoint(controls[i], controls[i + 1]);
        curve({from, controls[i], to});
        from = to;
    }
}

void Stroker::squareCap(SPOINT p, SPOINT q)
{
    SPOINT h{(q.y - p.y) / 2, (q.x - p.x) / 2};
    SPOINT a{p.x - h.x, p.y + h.y};
    SPOINT b{q.x - h.x, q.y + h.y};
    edge(p, a);
    edge(a, b);
    edge(b, q);
}

void Stroker::miterJoin(const CurveSegment& previous, const CurveSegment& current, SPOINT centre, bool leftSide)
{
    CurveSegment line1 = previous;
    CurveSegment line2 = current;
    CurveSegment unused;
    if (!previous.isLine)
        previous.splitAt(0xf000, unused, line1);
    if (!current.isLine)
        current.splitAt(0x1000, line2, unused);
    SPOINT previousEnd = previous.anchor2;
    SPOINT currentStart = current.anchor1;
    // On the left side the outline runs from the current segment back to the previous one.
    auto emit = [&](std::initializer_list<SPOINT> points) {
        std::vector<SPOINT> path(points);
        if (leftSide)
            std::reverse(path.begin(), path.end());
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            edge(path[i], path[i + 1]);
    };
    float p1x = float(line1.anchor1.x), p1y = float(line1.anchor1.y);
    float d1x = float(line1.anchor2.x) - p1x, d1y = float(line1.anchor2.y) - p1y;
    float p2x = float(line2.anchor1.x), p2y = float(line2.anchor1.y);
    float d2x = float(line2.anchor2.x) - p2x, d2y = float(line2.anchor2.y) - p2y;
    float e = d1x * d2y - d2x * d1y;
    if (e == 0) {
        emit({previousEnd, currentStart});
        return;
    }
    float t1 = (d2x * (p1y - p2y) - (p1x - p2x) * d2y) / e;
    float t2 = (d1x * (p1y - p2y) - (p1x - p2x) * d1y) / e;
    if (!(t1 > 1 && t2 < 0)) {
        emit({previousEnd, currentStart});
        return;
    }
    SPOINT m{line1.anchor1.x + rintInt(d1x * t1), line1.anchor1.y + rintInt(d1y * t1)};
    float ux = float(m.x) - float(centre.x), uy = float(m.y) - float(centre.y);
    float u = std::sqrt(ux * ux + uy * uy);
    float limit = float(miterLimit_) * float(width_) / 256.0f;
    if (2 * u <= limit) {
        emit({previousEnd, m, currentStart});
        return;
    }
    float v = 1 - limit / (2 * u);
    float kx = float(m.x) + (float(centre.x) - float(m.x)) * v;
    float ky = float(m.y) + (float(centre.y) - float(m.y)) * v;
    // The cut line through K is perpendicular to c - M: direction (-uy, ux).
    float cx = -uy, cy = ux;
    auto intersect = [&](float px, float py, float dx, float dy, SPOINT& out) {
        float denominator = dx * cy - cx * dy;
        if (denominator == 0)
            return false;
        float t = ((kx - px) * cy - (ky - py) * cx) / denominator;
        out = {rintInt(px + dx * t), rintInt(py + dy * t)};
        return true;
    };
    SPOINT a, b;
    if (!intersect(p1x, p1y, d1x, d1y, a) || !intersect(p2x, p2y, d2x, d2y, b)) {
        emit({previousEnd, currentStart});
        return;
    }
    emit({previousEnd, a, b, currentStart});
}

void Stroker::addThinLine(const CurveSegment& c, bool isCurve)
{
    int64_t dx = int64_t(c.anchor2.x) - c.anchor1.x;
    int64_t dy = int64_t(c.anchor2.y) - c.anchor1.y;
    bool horizontal = std::abs(dx) >= std::abs(dy);
    int32_t sigma = horizontal ? (dx > 0 ? -1 : (dx < 0 ? 1 : 0)) : (dy > 0 ? 1 : (dy < 0 ? -1 : 0));
    int32_t leftOffset, rightOffset;
    switch (width_) {
    case 3:
        leftOffset = sigma;
        rightOffset = -2 * sigma;
        break;
    case 2:
        leftOffset = sigma;
        rightOffset = -sigma;
        break;
    default:
        leftOffset = sigma == 1 ? 1 : 0;
        rightOffset = sigma == -1 ? 1 : 0;
        break;
    }
    auto moved = [horizontal](SPOINT p, int32_t offset) {
        return horizontal ? SPOINT{p.x, p.y + offset} : SPOINT{p.x + offset, p.y};
    };
    CurveSegment left{moved(c.anchor1, leftOffset), moved(c.control, leftOffset), moved(c.anchor2, leftOffset)};
    CurveSegment right{moved(c.anchor1, rightOffset), moved(c.control, rightOffset), moved(c.anchor2, rightOffset)};
    if (isCurve) {
        curve(left.reversedCopy());
        curve(right);
    } else {
        edge(left.anchor2, left.anchor1);
        edge(right.anchor1, right.anchor2);
    }
    if (hasPrevious_) {
        edge(left.anchor1, lastLeft_);
        edge(lastRight_, right.anchor1);
    } else {
        firstLeft_ = left.anchor1;
        firstPoint_ = c.anchor1;
        firstRight_ = right.anchor1;
        hasPrevious_ = true;
    }
    lastLeft_ = left.anchor2;
    lastPoint_ = c.anchor2;
    lastRight_ = right.anchor2;
}

void Stroker::addThinCurve(const CurveSegment& c, int32_t depth)
{
    SPOINT mid = display::pointMidpoint(c.anchor1, c.anchor2);
    bool bent = display::approxLength(sub(mid, c.control)) > 2;
    SPOINT leg1 = sub(c.control, c.anchor1);
    SPOINT leg2 = sub(c.anchor2, c.control);
    bool axisChanges = (std::abs(leg1.x) >= std::abs(leg1.y)) != (std::abs(leg2.x) >= std::abs(leg2.y));
    bool reverses = (int64_t(leg1.x) * leg2.x < 0) || (int64_t(leg1.y) * leg2.y < 0);
    if (bent && (axisChanges || reverses) && depth < 8) {
        CurveSegment first, second;
        c.splitHalf(first, second);
        addThinCurve(first, depth + 1);
        addThinCurve(second, depth + 1);
        return;
    }
    addThinLine(c, bent);
}

void Stroker::end()
{
    if (native_ || !hasPrevious_)
        return;
    bool closed = lastPoint_ == firstPoint_ && !(styleFlags_ & noClose);
    bool shaped = thick_ || hinting();
    if (closed) {
        if (!shaped) {
            edge(firstLeft_, lastLeft_);
            edge(lastRight_, firstRight_);
            return;
        }
        switch (joinStyle()) {
        case joinRound:
            roundArc(firstLeft_, lastLeft_, firstPoint_);
            roundArc(lastRight_, firstRight_, firstPoint_);
            break;
        case joinMiter:
            miterJoin(previousLeftCurve_, firstLeftCurve_, firstPoint_, true);
            miterJoin(previousRightCurve_, firstRightCurve_, firstPoint_, false);
            break;
        case joinBevel:
            edge(firstLeft_, lastLeft_);
            edge(lastRight_, firstRight_);
            break;
        default:
            break;
        }
        return;
    }
    if (!shaped) {
        edge(firstLeft_, firstRight_);
        edge(lastRight_, lastLeft_);
        return;
    }
    switch ((styleFlags_ >> endCapShift) & 3) {
    case capRound:
        roundArc(lastRight_, lastLeft_, lastPoint_);
        break;
    case capNone:
        edge(lastRight_, lastLeft_);
        break;
    case capSquare:
        squareCap(lastRight_, lastLeft_);
        break;
    default:
        break;
    }
    switch ((styleFlags_ >> startCapShift) & 3) {
    case capRound:
        roundArc(firstLeft_, firstRight_, firstPoint_);
        break;
    case capNone:
        edge(firstLeft_, firstRight_);
        break;
    case capSquare:
        squareCap(firstLeft_, firstRight_);
        break;
    default:
        break;
    }
}

} // namespace render
