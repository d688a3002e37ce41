#include "display/GraphicsPathData.h"

#include "display/CurveSegment.h"
#include "display/MemoryAccounting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace display {

namespace {

// Extreme points of one axis of a cubic strictly inside (0, 1).
void includeCubicExtrema(double p0, double p1, double p2, double p3, double t[2], int& n)
{
    const double a = 3 * (-p0 + 3 * p1 - 3 * p2 + p3);
    const double b = 2 * (3 * p0 - 6 * p1 + 3 * p2);
    const double c = 3 * (p1 - p0);
    auto accept = [&](double root) {
        if (root > 0 && root < 1)
            t[n++] = root;
    };
    if (a == 0) {
        if (b != 0)
            accept(-c / b);
        return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return;
    const double s = std::sqrt(disc);
    accept((-b + s) / (2 * a));
    accept((-b - s) / (2 * a));
}

double cubicAt(const double p[4], double t)
{
    const double u = 1 - t;
    return u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
}

SPOINT rounded(float x, float y)
{
    return {int32_t(std::lrint(x)), int32_t(std::lrint(y))};
}

SRECT inflated(SRECT r, int32_t d)
{
    if (r.isEmpty())
        return r;
    return {r.xmin - d, r.xmax + d, r.ymin - d, r.ymax + d};
}

// The bounds walk: geometry into bounds, geometry grown by the stroke into outer bounds.
class BoundsSink : public PathWalkSink {
public:
    BoundsSink(SRECT& bounds, SRECT& outer, SPOINT pen, int32_t inflation)
        : bounds_(bounds), outer_(outer), inflation_(inflation), x_(float(pen.x)), y_(float(pen.y))
    {
    }
    void moveTo(float x, float y) override { at(x, y); }
    void lineTo(float x, float y) override
    {
        CurveSegment segment;
        segment.setLine(rounded(x_, y_), rounded(x, y));
        join(segment.tightBounds());
        at(x, y);
    }
    void curveTo(float cx, float cy, float ax, float ay) override
    {
        CurveSegment segment;
        segment.setCurve(rounded(x_, y_), rounded(cx, cy), rounded(ax, ay));
        join(segment.tightBounds());
        at(ax, ay);
    }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay) override
    {
        const double xs[4] = {x_, c1x, c2x, ax};
        const double ys[4] = {y_, c1y, c2y, ay};
        join(GraphicsPathData::cubicBounds(xs, ys));
        at(ax, ay);
    }
    SPOINT pen() const { return rounded(x_, y_); }

private:
    void at(float x, float y)
    {
        x_ = x;
        y_ = y;
    }
    void join(const SRECT& geometry)
    {
        bounds_ = rectUnion(bounds_, geometry);
        outer_ = rectUnion(outer_, inflated(geometry, inflation_));
    }

    SRECT& bounds_;
    SRECT& outer_;
    int32_t inflation_;
    float x_;
    float y_;
};

} // namespace

template <typename T>
void GraphicsPathData::Growable<T>::reserve(uint32_t newCapacity, MemoryAccounting* accounting)
{
    auto storage = std::make_unique<T[]>(newCapacity);
    if (count)
        std::memcpy(storage.get(), data.get(), sizeof(T) * count);
    data = std::move(storage);
    if (accounting) {
        accounting->addExternalBytes(sizeof(T) * newCapacity);
        accounting->removeExternalBytes(sizeof(T) * capacity);
    }
    capacity = newCapacity;
}

template <typename T>
void GraphicsPathData::Growable<T>::release(MemoryAccounting* accounting)
{
    if (accounting)
        accounting->removeExternalBytes(sizeof(T) * capacity);
    data.reset();
    count = capacity = 0;
}

template <typename T>
T* GraphicsPathData::Growable<T>::append(uint32_t n, PathRange& range, MemoryAccounting* accounting)
{
    const uint32_t wanted = count + n;
    const uint32_t m = std::max<uint32_t>(wanted, 4);
    if (capacity < m)
        reserve(m + m / 4, accounting);
    range = {int32_t(count), int32_t(wanted)};
    T* first = data.get() + count;
    count = wanted;
    return first;
}

template <typename T>
void GraphicsPathData::Growable<T>::copyFrom(const Growable& other, MemoryAccounting* accounting)
{
    count = 0;
    reserve(other.capacity, accounting);
    if (other.count)
        std::memcpy(data.get(), other.data.get(), sizeof(T) * other.count);
    count = other.count;
}

GraphicsPathData::GraphicsPathData(MemoryAccounting* accounting) : accounting_(accounting)
{
    commands_.reserve(firstCapacity, accounting_);
    coordinates_.reserve(firstCapacity, accounting_);
    texture_.reserve(firstCapacity, accounting_);
}

GraphicsPathData::~GraphicsPathData()
{
    commands_.release(accounting_);
    coordinates_.release(accounting_);
    texture_.release(accounting_);
}

void GraphicsPathData::clear()
{
    commands_.count = coordinates_.count = texture_.count = 0;
}

std::unique_ptr<GraphicsPathData> GraphicsPathData::copy() const
{
    auto out = std::make_unique<GraphicsPathData>(accounting_);
    out->commands_.copyFrom(commands_, accounting_);
    out->coordinates_.copyFrom(coordinates_, accounting_);
    out->texture_.copyFrom(texture_, accounting_);
    return out;
}

uint32_t* GraphicsPathData::appendCommands(uint32_t n, PathRange& range)
{
    return commands_.append(n, range, accounting_);
}

float* GraphicsPathData::appendCoordinates(uint32_t n, PathRange& range)
{
    return coordinates_.append(n, range, accounting_);
}

float* GraphicsPathData::appendTextureCoordinates(uint32_t n, PathRange& range)
{
    return texture_.append(n, range, accounting_);
}

int32_t GraphicsPathData::pairsOf(uint32_t command)
{
    static constexpr int32_t pairs[] = {0, 1, 1, 2, 2, 2, 3};
    return command <= CubicCurveTo ? pairs[command] : 0;
}

int32_t GraphicsPathData::strokeInflation(int32_t width, int32_t miterLimit)
{
    const int32_t half = (width + 1) / 2;
    const int32_t miter = int32_t(int64_t(width) * (miterLimit + 256) / 512);
    return miterLimit > 0 && half < miter ? miter : half;
}

SRECT GraphicsPathData::cubicBounds(const double xs[4], const double ys[4])
{
    SRECT out;
    rectIncludePoint(out, {int32_t(std::lrint(xs[0])), int32_t(std::lrint(ys[0]))});
    rectIncludePoint(out, {int32_t(std::lrint(xs[3])), int32_t(std::lrint(ys[3]))});
    double roots[4];
    int n = 0;
    includeCubicExtrema(xs[0], xs[1], xs[2], xs[3], roots, n);
    includeCubicExtrema(ys[0], ys[1], ys[2], ys[3], roots + n, n);
    for (int i = 0; i < n; ++i)
        rectIncludePoint(out, {int32_t(std::lrint(cubicAt(xs, roots[i]))), int32_t(std::lrint(cubicAt(ys, roots[i])))});
    return out;
}

void GraphicsPathData::walk(int32_t version, const PathRange& commands, const PathRange& coordinates, bool endAtMissing,
                            PathWalkSink& sink) const
{
    const float* c = coordinates_.data.get();
    int32_t next = coordinates.first;
    for (int32_t i = commands.first; i < commands.end; ++i) {
        const uint32_t command = commands_.data[size_t(i)];
        if (command > CubicCurveTo) {
            if (endAtMissing)
                return;
            continue;
        }
        if (command == CubicCurveTo && version < 13)
            continue;
        const int32_t pairs = pairsOf(command);
        if (next + 2 * pairs > coordinates.end) {
            if (endAtMissing)
                return;
            sink.moveTo(0, 0);
            continue;
        }
        const float* p = c + next;
        next += 2 * pairs;
        switch (command) {
        case MoveTo:
            sink.moveTo(p[0], p[1]);
            break;
        case LineTo:
            sink.lineTo(p[0], p[1]);
            break;
        case CurveTo:
            sink.curveTo(p[0], p[1], p[2], p[3]);
            break;
        case WideMoveTo:
            sink.moveTo(p[2], p[3]);
            break;
        case WideLineTo:
            sink.lineTo(p[2], p[3]);
            break;
        case CubicCurveTo:
            sink.cubicTo(p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        default:
            break;
        }
    }
}

void GraphicsPathData::pathBounds(int32_t version, const PathRange& commands, const PathRange& coordinates,
                                  int32_t strokeWidth, int32_t miterLimit, SRECT& bounds, SRECT& outerBounds,
                                  SPOINT& pen) const
{
    bounds.setEmpty();
    outerBounds.setEmpty();
    const int32_t inflation = strokeWidth > 0 ? strokeInflation(strokeWidth, miterLimit) : 0;
    BoundsSink sink(bounds, outerBounds, pen, inflation);
    walk(version, commands, coordinates, true, sink);
    pen = sink.pen();
}

void GraphicsPathData::triangleBounds(const PathRange& vertices, int32_t strokeWidth, int32_t miterLimit, SRECT& bounds,
                                      SRECT& outerBounds) const
{
    SRECT geometry;
    for (int32_t i = vertices.first; i + 1 < vertices.end; i += 2)
        rectIncludePoint(geometry, rounded(coordinates_.data[size_t(i)], coordinates_.data[size_t(i + 1)]));
    bounds = rectUnion(bounds, geometry);
    outerBounds = rectUnion(outerBounds, inflated(geometry, strokeWidth > 0 ? strokeInflation(strokeWidth, miterLimit) : 0));
}

void GraphicsPathData::walkTriangles(const PathRange& vertices, const PathRange& indices, int32_t culling,
                                     PathWalkSink& sink) const
{
    const float* xy = coordinates_.data.get() + vertices.first;
    forEachTriangle(vertices, indices, [&](const int32_t at[3]) {
        const double area = double(xy[2 * at[1]] - xy[2 * at[0]]) * (xy[2 * at[2] + 1] - xy[2 * at[0] + 1]) -
                            double(xy[2 * at[2]] - xy[2 * at[0]]) * (xy[2 * at[1] + 1] - xy[2 * at[0] + 1]);
        if (culling != 0 && area * culling >= 0)
            return;
        sink.moveTo(xy[2 * at[0]], xy[2 * at[0] + 1]);
        for (int32_t k : {1, 2, 0})
            sink.lineTo(xy[2 * at[k]], xy[2 * at[k] + 1]);
    });
}

void GraphicsPathData::walkPath(int32_t version, const PathRange& commands, const PathRange& coordinates,
                                PathWalkSink& sink) const
{
    walk(version, commands, coordinates, false, sink);
}

} // namespace display
