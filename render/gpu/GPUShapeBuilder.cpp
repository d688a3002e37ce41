#include "render/gpu/GPUShapeBuilder.h"

#include "render/gpu/GPUFillRegion.h"
#include "render/gpu/GPURegionSweep.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUStrokeSet.h"

#include <algorithm>

namespace render {

namespace {

// Rounding in the 16.16 halving can leave a half's control point a unit outside its ends; past
// this depth such a half is taken as straight rather than split forever.
constexpr int32_t kMaxSplitDepth = 8;

bool outside(int32_t value, int32_t a, int32_t b)
{
    return value < std::min(a, b) || value > std::max(a, b);
}

// The split parameter of the extreme of a quadratic between a and b with control c, in 16.16.
int64_t extremeParameter(int32_t a, int32_t c, int32_t b)
{
    const int64_t denominator = int64_t(a) - 2 * int64_t(c) + int64_t(b);
    if (denominator == 0)
        return 0;
    return ((int64_t(a) - c) * 65536) / denominator;
}

} // namespace

GPUShapeBuilder::~GPUShapeBuilder() = default;

void GPUShapeBuilder::begin(int32_t fillStyleCount, int32_t lineStyleCount)
{
    shape_ = std::make_unique<GPUShape>(fillStyleCount, lineStyleCount);
    if (clientMemory_)
        shape_->useClientMemory();
    fill0_ = fill1_ = line_ = 0;
    region0_ = region1_ = nullptr;
    strokeSet_ = nullptr;
    penX_ = penY_ = subpathX_ = subpathY_ = 0;
    hasSecond_ = false;
    pending_ = false;
    pendingFlags_ = GPUEdge::kOpenStart;
}

std::unique_ptr<GPUShape> GPUShapeBuilder::end()
{
    if (!shape_)
        return nullptr;
    flush();
    for (auto& region : shape_->regions_) {
        if (!GPURegionSweep::run(shape_->edges_, *region))
            shape_->markFailed();
    }
    shape_->compact();
    region0_ = region1_ = nullptr;
    strokeSet_ = nullptr;
    return std::move(shape_);
}

void GPUShapeBuilder::setFill0(int32_t index, bool evenOdd)
{
    selectFill(fill0_, region0_, index, evenOdd);
}

void GPUShapeBuilder::setFill1(int32_t index, bool evenOdd)
{
    selectFill(fill1_, region1_, index, evenOdd);
}

void GPUShapeBuilder::selectFill(int32_t& index, GPUFillRegion*& region, int32_t requested, bool evenOdd)
{
    if (!shape_)
        return;
    if (singleFill_ && requested != 0) {
        requested = 1;
        if (overrideRule_)
            evenOdd = overrideEvenOdd_;
    }
    flush();
    subpathX_ = penX_;
    subpathY_ = penY_;
    hasSecond_ = false;
    index = requested;
    region = requested != 0 ? findRegion(requested, evenOdd) : nullptr;
}

GPUFillRegion* GPUShapeBuilder::findRegion(int32_t index, bool evenOdd)
{
    for (auto& region : shape_->regions_) {
        if (region->fillIndex == index)
            return region.get();
    }
    shape_->regions_.push_back(std::make_unique<GPUFillRegion>(index, evenOdd));
    return shape_->regions_.back().get();
}

void GPUShapeBuilder::setLine(int32_t index)
{
    if (!shape_ || (singleFill_ && index != 0))
        return;
    flush();
    subpathX_ = penX_;
    subpathY_ = penY_;
    hasSecond_ = false;
    line_ = index;
    strokeSet_ = nullptr;
    if (index <= 0)
        return;
    auto& sets = shape_->strokeSets_;
    if (size_t(index) >= sets.size())
        sets.resize(size_t(index) + 1);
    if (!sets[size_t(index)])
        sets[size_t(index)] = std::make_unique<GPUStrokeSet>(index);
    strokeSet_ = sets[size_t(index)].get();
}

void GPUShapeBuilder::moveTo(int32_t x, int32_t y)
{
    if (!shape_)
        return;
    flush();
    penX_ = subpathX_ = x;
    penY_ = subpathY_ = y;
    hasSecond_ = false;
}

void GPUShapeBuilder::lineTo(int32_t x, int32_t y)
{
    if (!shape_ || (x == penX_ && y == penY_))
        return;
    if (pending_)
        emitPending();
    if (!hasSecond_) {
        secondX_ = x;
        secondY_ = y;
        hasSecond_ = true;
    } else if (strokeSet_) {
        recordJoin(x, y);
    }
    segmentX_ = penX_;
    segmentY_ = penY_;
    pending_ = true;
    pendingStraight_ = true;
    penX_ = x;
    penY_ = y;
}

void GPUShapeBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    if (!shape_)
        return;
    if ((cx == penX_ && cy == penY_) || (cx == x && cy == y)) {
        lineTo(x, y);
        return;
    }
    if (pending_)
        emitPending();
    if (!hasSecond_) {
        secondX_ = x;
        secondY_ = y;
        hasSecond_ = true;
    } else if (strokeSet_) {
        recordJoin(cx, cy);
    }
    segmentX_ = penX_;
    segmentY_ = penY_;
    controlX_ = cx;
    controlY_ = cy;
    pending_ = true;
    pendingStraight_ = false;
    penX_ = x;
    penY_ = y;
}

void GPUShapeBuilder::recordJoin(int32_t toX, int32_t toY)
{
    // The previous segment arrives at the pen from its start or its control point.
    const int32_t fromX = pendingStraight_ ? segmentX_ : controlX_;
    const int32_t fromY = pendingStraight_ ? segmentY_ : controlY_;
    auto& joins = strokeSet_->joins;
    joins.insert(joins.end(), {fromX, fromY, penX_, penY_, toX, toY});
}

void GPUShapeBuilder::flush()
{
    if (pending_) {
        const bool closed = penX_ == subpathX_ && penY_ == subpathY_;
        if (strokeSet_ && !closed)
            pendingFlags_ |= GPUEdge::kOpenEnd;
        if (strokeSet_ && closed && hasSecond_) {
            recordJoin(secondX_, secondY_);
            auto& edges = shape_->edges_;
            for (auto it = strokeSet_->edges.rbegin(); it != strokeSet_->edges.rend(); ++it) {
                if (edges[*it].flags & GPUEdge::kOpenStart) {
                    edges[*it].flags &= uint16_t(~GPUEdge::kOpenStart);
                    pendingFlags_ &= uint16_t(~GPUEdge::kOpenStart);
                    break;
                }
            }
        }
        emitPending();
        pending_ = false;
    }
    pendingFlags_ = GPUEdge::kOpenStart;
}

void GPUShapeBuilder::emitPending()
{
    const uint16_t flags = uint16_t(pendingFlags_ | (pendingStraight_ ? GPUEdge::kStraight : 0));
    if (pendingStraight_)
        addEdge(segmentX_, segmentY_, segmentX_, segmentY_, penX_, penY_, flags, 0);
    else
        addEdge(segmentX_, segmentY_, controlX_, controlY_, penX_, penY_, flags, 0);
    pendingFlags_ = 0;
}

void GPUShapeBuilder::addEdge(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, uint16_t flags, int32_t depth)
{
    if (!(flags & GPUEdge::kStraight)) {
        const bool atEnd = (cx == x0 && cy == y0) || (cx == x1 && cy == y1);
        const int64_t cross = int64_t(x1 - x0) * (cy - y0) - int64_t(y1 - y0) * (cx - x0);
        const bool onChord = cross == 0 && !outside(cx, x0, x1) && !outside(cy, y0, y1);
        const bool atMidpoint = cx == int32_t((int64_t(x0) + x1) / 2) && cy == int32_t((int64_t(y0) + y1) / 2);
        if (atEnd || onChord || atMidpoint || depth >= kMaxSplitDepth) {
            flags |= GPUEdge::kStraight;
        } else if (outside(cx, x0, x1)) {
            const int64_t t = extremeParameter(x0, cx, x1);
            if (t >= 1 && t <= 65535) {
                splitEdge(x0, y0, cx, cy, x1, y1, flags, int32_t(t), depth);
                return;
            }
            flags |= GPUEdge::kStraight;
        } else if (outside(cy, y0, y1)) {
            const int64_t t = extremeParameter(y0, cy, y1);
            if (t >= 1 && t <= 65535) {
                splitEdge(x0, y0, cx, cy, x1, y1, flags, int32_t(t), depth);
                return;
            }
        }
    }
    if (x0 == x1 && y0 == y1)
        return;
    if (flags & GPUEdge::kStraight) {
        cx = x0;
        cy = y0;
    }
    storeEdge(x0, y0, cx, cy, x1, y1, flags);
}

void GPUShapeBuilder::splitEdge(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, uint16_t flags, int32_t t,
                                int32_t depth)
{
    const bool wide = wideArithmetic_;
    auto difference = [wide](int32_t a, int32_t b) -> int64_t {
        return wide ? int64_t(a) - b : int64_t(int32_t(uint32_t(a) - uint32_t(b)));
    };
    // 48.16 fixed point: a + (b - a) t.
    auto lerp = [](int64_t a, int64_t delta, int32_t fraction) { return a + static_cast<int64_t>((static_cast<__int128>(delta) * fraction) >> 16); };
    const int64_t q0x = (int64_t(x0) << 16) + difference(cx, x0) * t;
    const int64_t q0y = (int64_t(y0) << 16) + difference(cy, y0) * t;
    const int64_t q1x = (int64_t(cx) << 16) + difference(x1, cx) * t;
    const int64_t q1y = (int64_t(cy) << 16) + difference(y1, cy) * t;
    const int32_t mx = int32_t(lerp(q0x, q1x - q0x, t) >> 16);
    const int32_t my = int32_t(lerp(q0y, q1y - q0y, t) >> 16);
    addEdge(x0, y0, int32_t(q0x >> 16), int32_t(q0y >> 16), mx, my, uint16_t(flags & ~GPUEdge::kOpenEnd), depth + 1);
    addEdge(mx, my, int32_t(q1x >> 16), int32_t(q1y >> 16), x1, y1, uint16_t(flags & ~GPUEdge::kOpenStart), depth + 1);
}

void GPUShapeBuilder::storeEdge(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, uint16_t flags)
{
    auto& edges = shape_->edges_;
    // Regions keep 16-bit edge indices; a shape with more edges could never stay under the point
    // limit anyway.
    if (edges.size() >= 0xFFFF) {
        shape_->markFailed();
        return;
    }
    if (x0 > x1 || (x0 == x1 && y0 > y1)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        flags ^= GPUEdge::kReversed | GPUEdge::kNegativeWinding;
        if (flags & GPUEdge::kStraight) {
            cx = x0;
            cy = y0;
        }
    }
    const auto index = uint16_t(edges.size());
    if (region0_ != region1_) {
        if (region0_)
            region0_->edges.push_back(index);
        if (region1_)
            region1_->edges.push_back(index);
    }
    if (strokeSet_) {
        flags |= GPUEdge::kStroked;
        strokeSet_->edges.push_back(index);
    }
    GPUEdge edge;
    edge.x0 = x0;
    edge.y0 = y0;
    edge.x1 = x1;
    edge.y1 = y1;
    edge.cx = cx;
    edge.cy = cy;
    edge.flags = flags;
    edges.push_back(edge);
}

} // namespace render
