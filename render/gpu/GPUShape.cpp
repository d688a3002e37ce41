#include "render/gpu/GPUShape.h"

#include "display/render/RenderTransform.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPUFillRegion.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUStrokeSet.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

constexpr int32_t kMaxCurveLevels = 7;

template <typename T>
int32_t slots(const std::vector<T>& items)
{
    return int32_t(items.capacity());
}

struct ChainVertex
{
    uint16_t index;
    // 0 first (upper) boundary, 1 second (lower).
    uint8_t chain;
};

// Where the upper boundary, below the lower one at x, meets it on the way to otherX; the mean of
// the two at x when they do not meet.
void meetingPoint(const GPUEdge& upper, const GPUEdge& lower, int32_t x, int32_t otherX, float& meetX, float& meetY)
{
    auto gap = [&](double at) { return double(upper.yAt(float(at))) - lower.yAt(float(at)); };
    double inside = x, outside = otherX;
    if (gap(outside) > 0) {
        meetX = float(x);
        meetY = (upper.yAt(float(x)) + lower.yAt(float(x))) / 2;
        return;
    }
    for (int32_t i = 0; i < 40 && std::fabs(outside - inside) > 1e-3; ++i) {
        const double middle = (inside + outside) / 2;
        (gap(middle) > 0 ? inside : outside) = middle;
    }
    meetX = float(outside);
    meetY = lower.yAt(meetX);
}

} // namespace

GPUShape::GPUShape(int32_t fillStyleCount, int32_t lineStyleCount)
{
    fillStyles_.resize(size_t(std::max(fillStyleCount, 0)) + 1);
    lineStyles_.resize(size_t(std::max(lineStyleCount, 0)) + 1);
    strokeSets_.resize(size_t(std::max(lineStyleCount, 0)) + 1);
}

GPUShape::~GPUShape() = default;

void GPUShape::setFillStyle(int32_t index, std::unique_ptr<GPUFill> fill)
{
    if (index < 0 || index > fillStyleCount())
        return;
    if (index == fillStyleCount())
        fillStyles_.push_back(std::move(fill));
    else
        fillStyles_[size_t(index)] = std::move(fill);
}

void GPUShape::setLineStyle(int32_t index, std::unique_ptr<GPULineStyle> style)
{
    if (index < 0 || index > lineStyleCount())
        return;
    if (index == lineStyleCount())
        lineStyles_.push_back(std::move(style));
    else
        lineStyles_[size_t(index)] = std::move(style);
}

GPUFill* GPUShape::fillStyle(int32_t index) const
{
    return index >= 0 && index < fillStyleCount() ? fillStyles_[size_t(index)].get() : nullptr;
}

std::unique_ptr<GPUFill> GPUShape::takeFillStyle(int32_t index)
{
    return index >= 0 && index < fillStyleCount() ? std::move(fillStyles_[size_t(index)]) : nullptr;
}

std::unique_ptr<GPULineStyle> GPUShape::takeLineStyle(int32_t index)
{
    return index >= 0 && index < lineStyleCount() ? std::move(lineStyles_[size_t(index)]) : nullptr;
}

void GPUShape::compact()
{
    edges_.shrink_to_fit();
    points_.shrink_to_fit();
    normals_.shrink_to_fit();
    for (auto& region : regions_) {
        region->edges.shrink_to_fit();
        region->trapezoids.shrink_to_fit();
        region->triangles.shrink_to_fit();
    }
}

int32_t GPUShape::memoryUsage() const
{
    int64_t bytes = 216 + 32 * int64_t(slots(edges_)) + 8 * (int64_t(slots(points_) / 2) + slots(normals_) / 2 + slots(regions_)) +
                    8 * int64_t(slots(strokeSets_));
    for (const auto& region : regions_)
        bytes += 1000 + 2 * (int64_t(slots(region->edges)) + slots(region->triangles)) + 48 * int64_t(slots(region->trapezoids));
    for (const auto& set : strokeSets_) {
        if (set)
            bytes += 112 + 4 * int64_t(slots(set->joins)) +
                     2 * (int64_t(slots(set->edges)) + slots(set->lineIndices) + slots(set->triangleIndices));
    }
    return int32_t(std::min<int64_t>(bytes, INT32_MAX));
}

void GPUShape::useClientMemory()
{
    clientMemory_ = true;
    vertexBuffer_ = 0;
    normalBuffer_ = 0;
    for (auto& region : regions_) {
        region->indexBuffer = 0;
        region->indexBufferFilled = false;
    }
}

int32_t GPUShape::toleranceFor(const display::RenderTransform& state, int32_t twipsPerPixel) const
{
    const display::MATRIX& m = state.matrix;
    double a, b, c, d;
    if (m.isFloat()) {
        a = m.fa(), b = m.fb(), c = m.fc(), d = m.fd();
    } else {
        a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, d = m.d / 65536.0;
    }
    const double scale = std::max(a * a + b * b, c * c + d * d);
    const double half = twipsPerPixel / 2.0;
    double tolerance = kMaxTolerance;
    if (scale > 0)
        tolerance = std::min(std::trunc(half * half / scale), double(kMaxTolerance));
    return std::max(int32_t(tolerance), minTolerance_);
}

bool GPUShape::prepare(int32_t tolerance)
{
    if (failed())
        return false;
    tolerance = std::max(tolerance, minTolerance_);
    if (flatTolerance_ < 0 || (int64_t(flatTolerance_) << 2) < tolerance || tolerance < (flatTolerance_ >> 2)) {
        if (!flatten(tolerance)) {
            markFailed();
            points_.clear();
            return false;
        }
        return true;
    }
    for (auto& region : regions_) {
        if (region->triangles.empty())
            triangulate(*region);
    }
    return true;
}

bool GPUShape::hasStrokes() const
{
    return std::any_of(strokeSets_.begin(), strokeSets_.end(), [](const auto& set) { return set != nullptr; });
}

GPUStrokeSet* GPUShape::strokeSet(int32_t lineIndex) const
{
    return lineIndex >= 0 && size_t(lineIndex) < strokeSets_.size() ? strokeSets_[size_t(lineIndex)].get() : nullptr;
}

GPULineStyle* GPUShape::lineStyle(int32_t index) const
{
    return index >= 0 && index < lineStyleCount() ? lineStyles_[size_t(index)].get() : nullptr;
}

void GPUShape::addPoint(float x, float y, float nx, float ny, bool withNormals)
{
    points_.push_back(x);
    points_.push_back(y);
    if (withNormals) {
        normals_.push_back(nx);
        normals_.push_back(ny);
    }
}

bool GPUShape::flatten(int32_t tolerance)
{
    ++flattenCount_;
    points_.clear();
    normals_.clear();
    const bool withNormals = hasStrokes();
    auto addPoint = [this, withNormals](float x, float y) { this->addPoint(x, y, 0, 0, withNormals); };
    auto pointCount = [this] { return int32_t(points_.size() / 2); };
    for (auto& region : regions_) {
        for (GPUTrapezoid& trapezoid : region->trapezoids) {
            if (pointCount() > kMaxPoints)
                return false;
            trapezoid.cornerPoint = -1;
            const GPUEdge& first = edges_[size_t(trapezoid.firstEdge)];
            const GPUEdge& second = edges_[size_t(trapezoid.secondEdge)];
            // Boundaries that cross within a column meet its side in the wrong order; both corners
            // then move to the crossing, or the strip would lap over its neighbours.
            auto addCorners = [&](int32_t x, int32_t otherX) {
                float lower = second.yAt(float(x));
                float upper = first.yAt(float(x));
                float cornerX = float(x);
                if (upper > lower)
                    meetingPoint(first, second, x, otherX, cornerX, upper);
                lower = std::max(lower, upper);
                addPoint(cornerX, lower);
                addPoint(cornerX, upper);
            };
            if (trapezoid.prev == GPUTrapezoid::kNone) {
                trapezoid.cornerPoint = pointCount();
                addCorners(trapezoid.xa, trapezoid.xb);
            }
            if (trapezoid.next == GPUTrapezoid::kNone) {
                if (trapezoid.cornerPoint < 0)
                    trapezoid.cornerPoint = pointCount();
                addCorners(trapezoid.xb, trapezoid.xa);
            }
        }
    }
    for (GPUEdge& edge : edges_) {
        if (pointCount() > kMaxPoints)
            return false;
        flattenEdge(edge, tolerance, withNormals);
    }
    // Indices are 16 bits: the last edge must not carry the count past the limit either.
    if (pointCount() > kMaxPoints)
        return false;
    flatTolerance_ = tolerance;
    for (auto& region : regions_)
        triangulate(*region);
    return true;
}

void GPUShape::flattenEdge(GPUEdge& edge, int32_t tolerance, bool withNormals)
{
    edge.firstPoint = int32_t(points_.size() / 2);
    const bool stroked = withNormals && (edge.flags & GPUEdge::kStroked);
    // A stroked edge's normals are the path's direction turned by +90 degrees.
    auto add = [&](double x, double y, double dx, double dy) { addPoint(float(x), float(y), float(-dy), float(dx), withNormals); };
    if (edge.straight()) {
        add(edge.x0, edge.y0, double(edge.x1) - edge.x0, double(edge.y1) - edge.y0);
        add(edge.x1, edge.y1, double(edge.x1) - edge.x0, double(edge.y1) - edge.y0);
    } else {
        // Halving a quadratic quarters P0 - 2C + P2, so one depth serves every section.
        const double ex = double(edge.x0) - 2.0 * edge.cx + edge.x1;
        const double ey = double(edge.y0) - 2.0 * edge.cy + edge.y1;
        double deviation = (ex * ex + ey * ey) / 16.0;
        int32_t levels = 0;
        while (deviation > tolerance && levels < kMaxCurveLevels) {
            deviation /= 16.0;
            ++levels;
        }
        const int32_t sectionCount = 1 << levels;
        const double startX = double(edge.cx) - edge.x0, startY = double(edge.cy) - edge.y0;
        const double endX = double(edge.x1) - edge.cx, endY = double(edge.y1) - edge.cy;
        add(edge.x0, edge.y0, startX, startY);
        for (int32_t i = 1; i < sectionCount; ++i) {
            const double t = double(i) / sectionCount, u = 1 - t;
            add(u * u * edge.x0 + 2 * t * u * edge.cx + t * t * edge.x1, u * u * edge.y0 + 2 * t * u * edge.cy + t * t * edge.y1,
                u * startX + t * endX, u * startY + t * endY);
        }
        add(edge.x1, edge.y1, endX, endY);
    }
    const int32_t count = int32_t(points_.size() / 2) - edge.firstPoint;
    edge.pointCount = uint16_t(count);
    if (!stroked) {
        if (withNormals)
            std::fill(normals_.end() - 2 * count, normals_.end(), 0.0f);
        return;
    }
    // The second row: the same points extruded the other way.
    const size_t first = size_t(edge.firstPoint) * 2;
    for (size_t i = 0; i < size_t(count) * 2; i += 2)
        addPoint(points_[first + i], points_[first + i + 1], -normals_[first + i], -normals_[first + i + 1], true);
}

void GPUShape::triangulate(GPUFillRegion& region)
{
    region.triangles.clear();
    region.indexBufferFilled = false;
    const auto& trapezoids = region.trapezoids;
    auto px = [this](uint32_t i) { return points_[size_t(i) * 2]; };
    auto py = [this](uint32_t i) { return points_[size_t(i) * 2 + 1]; };
    auto after = [&](uint32_t i, uint32_t j) { return px(i) > px(j) || (px(i) == px(j) && py(i) > py(j)); };
    std::vector<uint16_t> chains[2];
    auto appendEdge = [&](std::vector<uint16_t>& chain, int32_t edgeIndex) {
        const GPUEdge& edge = edges_[size_t(edgeIndex)];
        for (int32_t i = 0; i < edge.pointCount; ++i) {
            const auto point = uint16_t(edge.firstPoint + i);
            if (after(point, chain.back()))
                chain.push_back(point);
        }
    };
    std::vector<ChainVertex> merged;
    std::vector<ChainVertex> stack;
    for (const GPUTrapezoid& start : trapezoids) {
        if (start.prev != GPUTrapezoid::kNone || start.cornerPoint < 0)
            continue;
        chains[1].assign(1, uint16_t(start.cornerPoint));
        chains[0].assign(1, uint16_t(start.cornerPoint + 1));
        int32_t firstEdge = -1, secondEdge = -1;
        const GPUTrapezoid* last = &start;
        for (const GPUTrapezoid* t = &start;; t = &trapezoids[t->next]) {
            if (t->secondEdge != secondEdge)
                appendEdge(chains[1], secondEdge = t->secondEdge);
            if (t->firstEdge != firstEdge)
                appendEdge(chains[0], firstEdge = t->firstEdge);
            last = t;
            if (t->next == GPUTrapezoid::kNone)
                break;
        }
        const int32_t rightCorner = last == &start ? start.cornerPoint + 2 : last->cornerPoint;
        const float rightX = px(uint32_t(rightCorner));
        for (int32_t side = 0; side < 2; ++side) {
            auto& chain = chains[side];
            while (chain.size() > 1 && px(chain.back()) >= rightX)
                chain.pop_back();
            chain.push_back(uint16_t(rightCorner + (side == 0 ? 1 : 0)));
        }

        // Both chains rise in (x, y) order: merge them and close the monotone polygon with a stack.
        // The upper left corner opens it and the lower right corner closes it even where two
        // boundaries crossing inside a column put the corners the other way round.
        merged.clear();
        merged.push_back({chains[0][0], 0});
        size_t i0 = 1, i1 = 0;
        const size_t end1 = chains[1].size() - 1;
        while (i0 < chains[0].size() || i1 < end1) {
            const bool takeUpper = i1 == end1 || (i0 < chains[0].size() && !after(chains[0][i0], chains[1][i1]));
            if (takeUpper)
                merged.push_back({chains[0][i0++], 0});
            else
                merged.push_back({chains[1][i1++], 1});
        }
        merged.push_back({chains[1][end1], 1});
        if (merged.size() < 3)
            continue;
        auto emit = [&](uint16_t a, uint16_t b, uint16_t c) { region.triangles.insert(region.triangles.end(), {a, b, c}); };
        // Positive when v lies below the line from w to u.
        auto side = [&](uint16_t w, uint16_t v, uint16_t u) {
            const double dx = double(px(u)) - px(w), dy = double(py(u)) - py(w);
            const double ex = double(px(v)) - px(w), ey = double(py(v)) - py(w);
            return dx * ey - dy * ex;
        };
        stack.assign(merged.begin(), merged.begin() + 2);
        for (size_t j = 2; j + 1 < merged.size(); ++j) {
            const ChainVertex u = merged[j];
            if (u.chain != stack.back().chain) {
                for (size_t k = 0; k + 1 < stack.size(); ++k)
                    emit(stack[k].index, stack[k + 1].index, u.index);
                const ChainVertex top = stack.back();
                stack.assign({top, u});
                continue;
            }
            ChainVertex v = stack.back();
            stack.pop_back();
            while (!stack.empty()) {
                const double s = side(stack.back().index, v.index, u.index);
                if (u.chain == 0 ? s > 0 : s < 0)
                    break;
                emit(stack.back().index, v.index, u.index);
                v = stack.back();
                stack.pop_back();
            }
            stack.push_back(v);
            stack.push_back(u);
        }
        const ChainVertex closing = merged.back();
        for (size_t k = 0; k + 1 < stack.size(); ++k)
            emit(stack[k].index, stack[k + 1].index, closing.index);
    }
}

bool GPUShape::draw(GLRenderer* renderer, const display::RenderTransform& state, const GPUFill* overrideFill, uint32_t)
{
    if (failed())
        return false;
    if (!renderer || edges_.empty())
        return true;
    if (!prepare(toleranceFor(state, renderer->twipsPerPixel())))
        return false;
    for (const auto& region : regions_) {
        const GPUFill* fill = overrideFill ? overrideFill : fillStyle(region->fillIndex);
        if (!fill || region->triangles.empty())
            continue;
        if (renderer->setupFillProgram(state, 0, *fill, nullptr, 0))
            renderer->drawIndexedTriangles(points_.data(), region->triangles.data(), int32_t(region->triangles.size()));
    }
    if (!overrideFill && !renderer->isWritingMask() && hasStrokes())
        drawStrokes(*renderer, state);
    return !failed();
}

} // namespace render
