#include "render/gpu/GPURegionSweep.h"

#include "render/gpu/GPUEdge.h"
#include "render/gpu/GPUFillRegion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace render {

namespace {

enum EventType : int32_t { kEndEvent = 1, kCrossingEvent = 2, kStartEvent = 3 };

constexpr size_t kMaxTrapezoids = 0xFFFE;

struct SweepEvent
{
    float x = 0;
    int32_t y = 0;
    int32_t type = 0;
    int32_t dx = 0, dy = 0;
    int32_t edge = -1;
    int32_t otherEdge = -1;
    int64_t curvature = 0;
};

struct ActiveEdge
{
    int32_t edge;
    int32_t yPrev, yCur, yMid;
    int32_t dx, dy;
    int32_t type;
    int64_t curvature;
};

using PointOnEdge = GPURegionSweep::PointOnEdge;

int64_t curvatureOf(const GPUEdge& edge)
{
    return edge.straight() ? 0 : int64_t(edge.y0) + edge.y1 - 2 * int64_t(edge.cy);
}

// Negative when a's direction sorts before b's.
int32_t compareDirections(int32_t dxA, int32_t dyA, int32_t dxB, int32_t dyB)
{
    auto normalise = [](int32_t& dx, int32_t& dy) {
        if (dx < 0) {
            dx = -dx;
            dy = -dy;
        }
        if (dx == 0 && dy == 0)
            dy = 1;
    };
    normalise(dxA, dyA);
    normalise(dxB, dyB);
    const int64_t left = int64_t(dyA) * dxB;
    const int64_t right = int64_t(dyB) * dxA;
    if (left != right)
        return left < right ? -1 : 1;
    if (left == 0 && dyA != dyB)
        return dyA < dyB ? -1 : 1;
    return 0;
}

int32_t compareEvents(const SweepEvent& a, const SweepEvent& b)
{
    if (a.x != b.x)
        return a.x < b.x ? -1 : 1;
    if (a.y != b.y)
        return a.y < b.y ? -1 : 1;
    if (a.type != b.type)
        return a.type < b.type ? -1 : 1;
    if (const int32_t direction = compareDirections(a.dx, a.dy, b.dx, b.dy))
        return direction;
    if (a.curvature != b.curvature)
        return a.curvature < b.curvature ? -1 : 1;
    return 0;
}

bool sameCrossing(const SweepEvent& a, const SweepEvent& b)
{
    return a.type == kCrossingEvent && b.type == kCrossingEvent && a.x == b.x && a.y == b.y &&
           ((a.edge == b.edge && a.otherEdge == b.otherEdge) || (a.edge == b.otherEdge && a.otherEdge == b.edge));
}

struct LaterFirst
{
    bool operator()(const SweepEvent& a, const SweepEvent& b) const { return compareEvents(b, a) < 0; }
};

int32_t floorToInt(float x)
{
    return int32_t(std::floor(x));
}

void evaluate(const GPUEdge& edge, double t, double& x, double& y, double& dx, double& dy)
{
    const double u = 1 - t;
    x = u * u * edge.x0 + 2 * t * u * edge.cx + t * t * edge.x1;
    y = u * u * edge.y0 + 2 * t * u * edge.cy + t * t * edge.y1;
    dx = 2 * (u * (double(edge.cx) - edge.x0) + t * (double(edge.x1) - edge.cx));
    dy = 2 * (u * (double(edge.cy) - edge.y0) + t * (double(edge.y1) - edge.cy));
}

// Sections only approximate a curve, and a crossing found on them can sit many twips of x away
// from the true one, where the spans would then overlap: Newton's method moves it onto both curves.
void refineCrossing(const GPUEdge& a, const GPUEdge& b, double s, double t, double& x, double& y)
{
    for (int32_t iteration = 0; iteration < 12; ++iteration) {
        double ax, ay, adx, ady, bx, by, bdx, bdy;
        evaluate(a, s, ax, ay, adx, ady);
        evaluate(b, t, bx, by, bdx, bdy);
        const double determinant = -adx * bdy + ady * bdx;
        if (determinant == 0)
            return;
        const double ex = ax - bx, ey = ay - by;
        s -= (-bdy * ex + bdx * ey) / determinant;
        t -= (-ady * ex + adx * ey) / determinant;
        if (s < 0 || s > 1 || t < 0 || t > 1)
            return;
    }
    double ax, ay, bx, by, unused;
    evaluate(a, s, ax, ay, unused, unused);
    evaluate(b, t, bx, by, unused, unused);
    if (std::fabs(ax - bx) + std::fabs(ay - by) < 0.01) {
        x = ax;
        y = ay;
    }
}

// A curve as up to 8 straight sections, a straight edge as one.
int32_t sections(const GPUEdge& edge, double (&xs)[9], double (&ys)[9])
{
    const int32_t count = edge.straight() ? 1 : 8;
    for (int32_t i = 0; i <= count; ++i) {
        const double t = double(i) / count, u = 1 - t;
        xs[i] = u * u * edge.x0 + 2 * t * u * edge.cx + t * t * edge.x1;
        ys[i] = u * u * edge.y0 + 2 * t * u * edge.cy + t * t * edge.y1;
    }
    return count;
}

class Sweep
{
public:
    Sweep(const std::vector<GPUEdge>& edges, GPUFillRegion& region) : edges_(edges), region_(region) {}

    bool run()
    {
        region_.trapezoids.clear();
        heap_.reserve(region_.edges.size() * 8);
        active_.reserve(256);
        for (uint16_t index : region_.edges) {
            const GPUEdge& edge = edges_[index];
            SweepEvent start;
            start.x = float(edge.x0);
            start.y = edge.y0;
            start.type = kStartEvent;
            start.edge = index;
            start.curvature = curvatureOf(edge);
            SweepEvent end = start;
            end.x = float(edge.x1);
            end.y = edge.y1;
            end.type = kEndEvent;
            if (edge.straight()) {
                start.dx = edge.x1 - edge.x0;
                start.dy = edge.y1 - edge.y0;
                end.dx = edge.x0 - edge.x1;
                end.dy = edge.y0 - edge.y1;
            } else {
                start.dx = int32_t((int64_t(edge.x1) + 30 * int64_t(edge.cx) - 31 * int64_t(edge.x0)) >> 8);
                start.dy = int32_t((int64_t(edge.y1) + 30 * int64_t(edge.cy) - 31 * int64_t(edge.y0)) >> 8);
                end.dx = edge.x1 - edge.cx;
                end.dy = edge.y1 - edge.cy;
            }
            push(start);
            push(end);
        }
        bool first = true;
        while (!heap_.empty()) {
            const SweepEvent event = pop();
            if (event.type == kCrossingEvent) {
                while (!heap_.empty() && sameCrossing(heap_.front(), event))
                    pop();
            }
            const int32_t column = floorToInt(event.x);
            // Crossings found from here on that lie behind the event are past.
            sweepX_ = event.x;
            if (first) {
                columnX_ = column;
                first = false;
            } else if (column != columnX_) {
                advanceColumn(column);
                if (region_.trapezoids.size() > kMaxTrapezoids)
                    return false;
            }
            apply(event);
        }
        return true;
    }

private:
    void push(const SweepEvent& event)
    {
        heap_.push_back(event);
        std::push_heap(heap_.begin(), heap_.end(), LaterFirst());
    }

    SweepEvent pop()
    {
        std::pop_heap(heap_.begin(), heap_.end(), LaterFirst());
        const SweepEvent event = heap_.back();
        heap_.pop_back();
        return event;
    }

    void advanceColumn(int32_t newX)
    {
        const int32_t previousX = columnX_;
        const auto middle = int32_t((int64_t(previousX) + newX) / 2);
        for (ActiveEdge& entry : active_) {
            const GPUEdge& edge = edges_[size_t(entry.edge)];
            entry.yPrev = entry.yCur;
            entry.yMid = GPURegionSweep::pointAt(edge, middle).y;
            const PointOnEdge point = GPURegionSweep::pointAt(edge, newX);
            entry.yCur = point.y;
            entry.dx = point.dx;
            entry.dy = point.dy;
        }
        reorder([](const ActiveEdge& a, const ActiveEdge& b) { return a.yMid < b.yMid; });
        emitSpans(previousX, newX);
        // The middle of a narrow column can still lie before a crossing just behind its right
        // side; the events to come meet the edges in their order there, ties going by direction.
        reorder([](const ActiveEdge& a, const ActiveEdge& b) {
            return a.yCur < b.yCur || (a.yCur == b.yCur && compareDirections(a.dx, a.dy, b.dx, b.dy) < 0);
        });
        columnX_ = newX;
    }

    // One insertion pass that steps back after every swap and tests the new neighbours.
    template <typename Before>
    void reorder(Before before)
    {
        size_t i = 0;
        while (i + 1 < active_.size()) {
            if (before(active_[i + 1], active_[i])) {
                std::swap(active_[i], active_[i + 1]);
                testPair(i - 1, i);
                testPair(i + 1, i + 2);
                if (i > 0) {
                    --i;
                    continue;
                }
            }
            ++i;
        }
    }

    void emitSpans(int32_t previousX, int32_t newX)
    {
        const size_t columnStart = region_.trapezoids.size();
        if (region_.evenOdd) {
            for (size_t i = 0; i + 1 < active_.size(); i += 2)
                addTrapezoid(active_[i], active_[i + 1], previousX, newX);
        } else {
            int32_t winding = 0;
            size_t spanStart = 0;
            for (size_t i = 0; i < active_.size(); ++i) {
                const int32_t before = winding;
                winding += (edges_[size_t(active_[i].edge)].flags & GPUEdge::kNegativeWinding) ? -1 : 1;
                if (before == 0)
                    spanStart = i;
                else if (winding == 0)
                    addTrapezoid(active_[spanStart], active_[i], previousX, newX);
            }
        }
        link(columnStart);
        previousColumnStart_ = columnStart;
    }

    void addTrapezoid(const ActiveEdge& upper, const ActiveEdge& lower, int32_t previousX, int32_t newX)
    {
        GPUTrapezoid trapezoid;
        trapezoid.xa = previousX;
        trapezoid.ya = upper.yPrev;
        trapezoid.xb = newX;
        trapezoid.yb = upper.yCur;
        trapezoid.xc = newX;
        trapezoid.yc = lower.yCur;
        trapezoid.xd = previousX;
        trapezoid.yd = lower.yPrev;
        trapezoid.firstEdge = upper.edge;
        trapezoid.secondEdge = lower.edge;
        region_.trapezoids.push_back(trapezoid);
    }

    bool continues(int32_t before, int32_t after) const
    {
        if (before == after)
            return true;
        const GPUEdge& a = edges_[size_t(before)];
        const GPUEdge& b = edges_[size_t(after)];
        return a.x1 == b.x0 && a.y1 == b.y0;
    }

    void link(size_t columnStart)
    {
        auto& trapezoids = region_.trapezoids;
        if (previousColumnStart_ >= columnStart)
            return;
        for (size_t i = columnStart; i < trapezoids.size(); ++i) {
            GPUTrapezoid& current = trapezoids[i];
            if (current.ya == current.yd)
                continue;
            for (size_t j = previousColumnStart_; j < columnStart; ++j) {
                GPUTrapezoid& previous = trapezoids[j];
                if (previous.next != GPUTrapezoid::kNone || previous.xb != current.xa || previous.yb != current.ya ||
                    previous.yc != current.yd)
                    continue;
                if (!continues(previous.firstEdge, current.firstEdge) || !continues(previous.secondEdge, current.secondEdge))
                    continue;
                previous.next = uint16_t(i);
                current.prev = uint16_t(j);
                break;
            }
        }
    }

    int32_t find(int32_t edge) const
    {
        for (size_t i = 0; i < active_.size(); ++i) {
            if (active_[i].edge == edge)
                return int32_t(i);
        }
        return -1;
    }

    void apply(const SweepEvent& event)
    {
        if (event.type == kEndEvent) {
            const int32_t index = find(event.edge);
            if (index < 0)
                return;
            active_.erase(active_.begin() + index);
            testPair(size_t(index) - 1, size_t(index));
        } else if (event.type == kCrossingEvent) {
            const int32_t a = find(event.edge);
            const int32_t b = find(event.otherEdge);
            if (a < 0 || b < 0 || a > b)
                return;
            std::swap(active_[size_t(a)], active_[size_t(b)]);
            testPair(size_t(a) - 1, size_t(a));
            testPair(size_t(a), size_t(a) + 1);
            testPair(size_t(b) - 1, size_t(b));
            testPair(size_t(b), size_t(b) + 1);
        } else {
            insert(event);
        }
    }

    void insert(const SweepEvent& event)
    {
        size_t low = 0, high = active_.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            const ActiveEdge& entry = active_[middle];
            SweepEvent existing;
            existing.x = event.x;
            existing.y = entry.yCur;
            existing.type = entry.type;
            existing.dx = entry.dx;
            existing.dy = entry.dy;
            existing.curvature = entry.curvature;
            if (compareEvents(event, existing) < 0)
                high = middle;
            else
                low = middle + 1;
        }
        ActiveEdge entry;
        entry.edge = event.edge;
        entry.yPrev = entry.yCur = entry.yMid = event.y;
        entry.dx = event.dx;
        entry.dy = event.dy;
        entry.type = event.type;
        entry.curvature = event.curvature;
        active_.insert(active_.begin() + std::ptrdiff_t(low), entry);
        testPair(low - 1, low);
        testPair(low, low + 1);
    }

    // Pushes a crossing event for the nearest crossing of two neighbours beyond the sweep.
    void testPair(size_t upper, size_t lower)
    {
        if (upper >= active_.size() || lower >= active_.size())
            return;
        const int32_t a = active_[upper].edge;
        const int32_t b = active_[lower].edge;
        const GPUFillRegion::CachedIntersection& crossing = intersections(a, b);
        const GPUEdge& edgeA = edges_[size_t(a)];
        const GPUEdge& edgeB = edges_[size_t(b)];
        for (int32_t i = 0; i < crossing.count; ++i) {
            const float x = crossing.points[i][0];
            // A crossing at the sweep (or a rounding step behind it) still counts while the upper
            // edge runs below the other just beyond: a third edge crossing both there, found
            // after the first swap, would otherwise keep the wrong neighbours for good.
            const bool ahead = x > sweepX_;
            if (!ahead && (x <= sweepX_ - 1 || edgeA.yAt(sweepX_ + 0.5f) <= edgeB.yAt(sweepX_ + 0.5f)))
                continue;
            {
                SweepEvent event;
                event.x = ahead ? x : sweepX_;
                event.y = int32_t(crossing.points[i][1]);
                event.type = kCrossingEvent;
                event.dx = 0;
                event.dy = -1;
                event.edge = a;
                event.otherEdge = b;
                push(event);
                return;
            }
        }
    }

    const GPUFillRegion::CachedIntersection& intersections(int32_t a, int32_t b)
    {
        uint32_t h = 9u * (uint32_t(a) + uint32_t(b));
        const uint32_t slot = ((h ^ (h >> 11)) * 32769u) & 15u;
        GPUFillRegion::CachedIntersection& cached = region_.intersectionCache[slot];
        if ((cached.edgeA == a && cached.edgeB == b) || (cached.edgeA == b && cached.edgeB == a))
            return cached;
        cached.edgeA = a;
        cached.edgeB = b;
        cached.count = 0;
        computeIntersections(edges_[size_t(a)], edges_[size_t(b)], cached);
        return cached;
    }

    static void computeIntersections(const GPUEdge& a, const GPUEdge& b, GPUFillRegion::CachedIntersection& out)
    {
        if (std::max(a.y0, std::max(a.y1, a.cy)) < std::min(b.y0, std::min(b.y1, b.cy)) ||
            std::max(b.y0, std::max(b.y1, b.cy)) < std::min(a.y0, std::min(a.y1, a.cy)))
            return;
        const int32_t rangeStart = std::max(a.x0, b.x0);
        const int32_t rangeEnd = std::min(a.x1, b.x1);
        if (rangeStart > rangeEnd)
            return;
        if (a.straight() && b.straight()) {
            if ((a.x0 == b.x0 && a.y0 == b.y0) || (a.x1 == b.x1 && a.y1 == b.y1))
                return;
        } else if (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.cx == b.cx && a.cy == b.cy) {
            return;
        }
        double ax[9], ay[9], bx[9], by[9];
        const int32_t countA = sections(a, ax, ay);
        const int32_t countB = sections(b, bx, by);
        struct Crossing
        {
            float x, y;
        };
        Crossing found[64];
        int32_t foundCount = 0;
        for (int32_t i = 0; i < countA; ++i) {
            for (int32_t j = 0; j < countB; ++j) {
                const double rx = ax[i + 1] - ax[i], ry = ay[i + 1] - ay[i];
                const double sx = bx[j + 1] - bx[j], sy = by[j + 1] - by[j];
                const double denominator = rx * sy - ry * sx;
                if (denominator == 0)
                    continue;
                // Each section's ends strictly on opposite sides of the other's line; zero counts
                // as the non-negative side.
                const double b0 = rx * (by[j] - ay[i]) - ry * (bx[j] - ax[i]);
                const double b1 = rx * (by[j + 1] - ay[i]) - ry * (bx[j + 1] - ax[i]);
                const double a0 = sx * (ay[i] - by[j]) - sy * (ax[i] - bx[j]);
                const double a1 = sx * (ay[i + 1] - by[j]) - sy * (ax[i + 1] - bx[j]);
                if ((b0 < 0) == (b1 < 0) || (a0 < 0) == (a1 < 0))
                    continue;
                const double t = ((bx[j] - ax[i]) * sy - (by[j] - ay[i]) * sx) / denominator;
                const double u = ((bx[j] - ax[i]) * ry - (by[j] - ay[i]) * rx) / denominator;
                double x = ax[i] + t * rx, y = ay[i] + t * ry;
                if (countA > 1 || countB > 1)
                    refineCrossing(a, b, (i + t) / countA, (j + u) / countB, x, y);
                found[foundCount++] = {float(x), float(y)};
            }
        }
        std::sort(found, found + foundCount, [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
        for (int32_t i = 0; i < foundCount && out.count < 4; ++i) {
            out.points[out.count][0] = found[i].x;
            out.points[out.count][1] = found[i].y;
            ++out.count;
        }
    }

    const std::vector<GPUEdge>& edges_;
    GPUFillRegion& region_;
    std::vector<SweepEvent> heap_;
    std::vector<ActiveEdge> active_;
    int32_t columnX_ = 0;
    float sweepX_ = 0;
    size_t previousColumnStart_ = 0;
};

} // namespace

GPURegionSweep::PointOnEdge GPURegionSweep::pointAt(const GPUEdge& edge, int32_t x, int32_t maxDepth)
{
    if (edge.straight()) {
        const int32_t dx = edge.x1 - edge.x0;
        const int32_t dy = edge.y1 - edge.y0;
        if (dx == 0 || x <= edge.x0)
            return {edge.y0, dx, dy};
        if (x >= edge.x1)
            return {edge.y1, dx, dy};
        return {int32_t(edge.y0 + int64_t(dy) * (x - edge.x0) / dx), dx, dy};
    }
    int64_t x0 = edge.x0, y0 = edge.y0, cx = edge.cx, cy = edge.cy, x1 = edge.x1, y1 = edge.y1;
    for (int32_t depth = 0;; ++depth) {
        if (x <= x0)
            return {int32_t(y0), int32_t(cx - x0), int32_t(cy - y0)};
        if (x >= x1)
            return {int32_t(y1), int32_t(x1 - cx), int32_t(y1 - cy)};
        const int64_t mx = (x0 + 2 * cx + x1) >> 2;
        const int64_t my = (y0 + 2 * cy + y1) >> 2;
        if (mx == x || depth == maxDepth)
            return {int32_t(my), int32_t(x1 - x0), int32_t(y1 - y0)};
        if (x < mx) {
            const int64_t ncx = (x0 + cx) >> 1, ncy = (y0 + cy) >> 1;
            if (mx == x1 && ncx == cx && ncy == cy)
                return {int32_t(my), int32_t(x1 - x0), int32_t(y1 - y0)};
            cx = ncx, cy = ncy, x1 = mx, y1 = my;
        } else {
            const int64_t ncx = (cx + x1) >> 1, ncy = (cy + y1) >> 1;
            if (mx == x0 && ncx == cx && ncy == cy)
                return {int32_t(my), int32_t(x1 - x0), int32_t(y1 - y0)};
            cx = ncx, cy = ncy, x0 = mx, y0 = my;
        }
    }
}

bool GPURegionSweep::run(const std::vector<GPUEdge>& edges, GPUFillRegion& region)
{
    return Sweep(edges, region).run();
}

} // namespace render
