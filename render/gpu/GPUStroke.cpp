// The stroke geometry of a GPUShape: line segments for hairlines, and for wider strokes triangles
// between each edge's two rows of points, which the vertex program pushes apart along their
// normals by half the width in device space, with round caps and joins as fans of normals.

#include "display/render/RenderTransform.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUStrokeSet.h"

#include <cmath>

namespace render {

namespace {

constexpr float kParallel = 0.0001f;
constexpr int32_t kMaxArcLevels = 12;
constexpr uint32_t kTranslucent = 1;

// How many times the radius is quartered before its square is within the tolerance.
int32_t arcLevels(float radius, int32_t tolerance)
{
    int32_t levels = 0;
    while (double(radius) * radius > tolerance && levels < kMaxArcLevels) {
        radius /= 4;
        ++levels;
    }
    return levels;
}

struct Vec
{
    float x, y;
};

Vec scaledTo(Vec v, float length)
{
    const float norm = std::sqrt(v.x * v.x + v.y * v.y);
    return norm > 0 ? Vec{v.x * length / norm, v.y * length / norm} : Vec{0, 0};
}

// Where a path starts (or ends) on an edge and the vector turned +90 degrees from it towards the
// rest of the edge: its other end, or its control point on a curve.
void capAt(const GPUEdge& edge, bool atStart, float& x, float& y, Vec& p)
{
    const bool first = atStart != bool(edge.flags & GPUEdge::kReversed);
    x = float(first ? edge.x0 : edge.x1);
    y = float(first ? edge.y0 : edge.y1);
    float qx, qy;
    if (edge.straight()) {
        qx = float(first ? edge.x1 : edge.x0);
        qy = float(first ? edge.y1 : edge.y0);
    } else {
        qx = float(edge.cx);
        qy = float(edge.cy);
    }
    p = {y - qy, qx - x};
}

// Calls visit(x, y, p) at each open end of the edge whose cap is of the kind, p as for capAt.
template <typename Visit>
void forEachCap(const GPUEdge& edge, const GPULineStyle& style, int32_t kind, Visit visit)
{
    for (const bool atStart : {true, false}) {
        const int32_t cap = atStart ? style.startCap : style.endCap;
        if (cap != kind || !(edge.flags & (atStart ? GPUEdge::kOpenStart : GPUEdge::kOpenEnd)))
            continue;
        float x, y;
        Vec p;
        capAt(edge, atStart, x, y, p);
        visit(x, y, p);
    }
}

// The join's two normals, turned to lie on the outside of the corner; false when the segments
// are parallel, with turnedBack set when the path reverses.
bool joinNormals(const int32_t* join, Vec& n1, Vec& n2, bool& turnedBack)
{
    const float rx = float(join[0]), ry = float(join[1]), px = float(join[2]), py = float(join[3]);
    const float nx = float(join[4]), ny = float(join[5]);
    n1 = {ry - py, px - rx};
    n2 = {py - ny, nx - px};
    const float cross = n1.x * n2.y - n1.y * n2.x;
    turnedBack = false;
    if (cross > -kParallel && cross < kParallel) {
        turnedBack = n1.x * n2.x + n1.y * n2.y < 0;
        return false;
    }
    if (cross > 0) {
        const Vec first = n1;
        n1 = {-n2.x, -n2.y};
        n2 = {-first.x, -first.y};
    }
    return true;
}

} // namespace

void GPUShape::StrokeExtras::clear()
{
    points.clear();
    normals.clear();
    indices.clear();
}

uint16_t GPUShape::addStrokeVertex(float x, float y, float nx, float ny)
{
    addPoint(x, y, nx, ny, true);
    return uint16_t(points_.size() / 2 - 1);
}

void GPUShape::addArc(GPUStrokeSet& set, float x, float y, uint16_t a, uint16_t b, float ax, float ay, float bx, float by, int32_t levels)
{
    if (levels <= 0)
        return;
    const float mx = (ax + bx) / 2, my = (ay + by) / 2;
    const uint16_t middle = addStrokeVertex(x, y, mx, my);
    set.triangleIndices.insert(set.triangleIndices.end(), {a, b, middle});
    addArc(set, x, y, a, middle, ax, ay, mx, my, levels - 1);
    addArc(set, x, y, b, middle, bx, by, mx, my, levels - 1);
}

void GPUShape::addRoundCap(GPUStrokeSet& set, float x, float y, float px, float py, float radius, int32_t tolerance)
{
    if (px == 0 && py == 0)
        return;
    const float tx = -py, ty = px;
    const uint16_t first = addStrokeVertex(x, y, px, py);
    const uint16_t second = addStrokeVertex(x, y, -px, -py);
    const uint16_t third = addStrokeVertex(x, y, tx, ty);
    set.triangleIndices.insert(set.triangleIndices.end(), {first, second, third});
    if (double(tolerance) < double(radius) * radius) {
        const int32_t levels = arcLevels(radius, tolerance);
        addArc(set, x, y, first, third, px, py, tx, ty, levels);
        addArc(set, x, y, second, third, -px, -py, tx, ty, levels);
    }
}

void GPUShape::addJoin(GPUStrokeSet& set, const int32_t* join, const GPULineStyle& style, float radius, int32_t tolerance)
{
    const float x = float(join[2]), y = float(join[3]);
    Vec n1, n2;
    bool turnedBack;
    if (!joinNormals(join, n1, n2, turnedBack) && turnedBack) {
        // Only a round join shows where the path turns back, as a cap.
        if (style.join == GPULineStyle::kRoundJoin)
            addRoundCap(set, x, y, n2.x, n2.y, radius, tolerance);
        return;
    }
    const uint16_t centre = addStrokeVertex(x, y, 0, 0);
    const uint16_t second = addStrokeVertex(x, y, n1.x, n1.y);
    const uint16_t third = addStrokeVertex(x, y, n2.x, n2.y);
    set.triangleIndices.insert(set.triangleIndices.end(), {centre, second, third});
    if (style.join != GPULineStyle::kRoundJoin || double(tolerance) > double(radius) * radius)
        return;
    n1 = scaledTo(n1, 1);
    n2 = scaledTo(n2, 1);
    const float cosine = n1.x * n2.x + n1.y * n2.y;
    if (cosine < -0.01f) {
        // Wider than a right angle: split at the outer bisector first.
        const int32_t levels = arcLevels(radius, tolerance);
        const float mx = (n1.y - n2.y) / 2, my = (n2.x - n1.x) / 2;
        const uint16_t middle = addStrokeVertex(x, y, mx, my);
        set.triangleIndices.insert(set.triangleIndices.end(), {second, third, middle});
        addArc(set, x, y, second, middle, n1.x, n1.y, mx, my, levels);
        addArc(set, x, y, third, middle, n2.x, n2.y, mx, my, levels);
    } else {
        addArc(set, x, y, second, third, n1.x, n1.y, n2.x, n2.y, arcLevels((1 - cosine) * radius, tolerance));
    }
}

bool GPUShape::buildStroke(GPUStrokeSet& set, const GPULineStyle& style, bool hairline, int32_t tolerance)
{
    if (set.builtFor != flattenCount_) {
        set.lineIndices.clear();
        set.triangleIndices.clear();
        set.builtFor = flattenCount_;
    }
    auto& needed = hairline ? set.lineIndices : set.triangleIndices;
    if (set.edges.empty() || !needed.empty())
        return true;
    const size_t pointsBefore = points_.size();
    const float radius = style.width / 2;
    for (const uint16_t index : set.edges) {
        const GPUEdge& edge = edges_[index];
        const int32_t n = edge.pointCount;
        for (int32_t k = edge.firstPoint; k + 1 < edge.firstPoint + n; ++k) {
            const auto i = uint16_t(k);
            if (hairline)
                needed.insert(needed.end(), {i, uint16_t(i + 1)});
            else
                needed.insert(needed.end(), {i, uint16_t(i + 1), uint16_t(i + n), uint16_t(i + 1), uint16_t(i + n + 1), uint16_t(i + n)});
        }
        if (hairline)
            continue;
        forEachCap(edge, style, GPULineStyle::kRoundCap, [&](float x, float y, Vec p) { addRoundCap(set, x, y, p.x, p.y, radius, tolerance); });
    }
    if (!hairline) {
        for (size_t j = 0; j + 6 <= set.joins.size(); j += 6)
            addJoin(set, &set.joins[j], style, radius, tolerance);
    }
    // Indices are 16 bits: a stroke whose vertices outgrow them fails the shape like too many points.
    if (points_.size() / 2 > size_t(kMaxPoints) + 1) {
        points_.resize(pointsBefore);
        normals_.resize(pointsBefore);
        needed.clear();
        markFailed();
        return false;
    }
    return true;
}

void GPUShape::buildCapsAndMiters(const GPUStrokeSet& set, const GPULineStyle& style, const float matrix[4], const float inverse[4],
                                  float halfWidth, StrokeExtras& extras) const
{
    const float a = matrix[0], b = matrix[1], c = matrix[2], d = matrix[3];
    auto toDevice = [&](Vec v) { return Vec{a * v.x + c * v.y, b * v.x + d * v.y}; };
    auto toShape = [&](Vec v) { return Vec{inverse[0] * v.x + inverse[2] * v.y, inverse[1] * v.x + inverse[3] * v.y}; };
    // Normals follow the transposed inverse, as in the vertex program.
    auto normalToDevice = [&](Vec n) { return Vec{inverse[0] * n.x + inverse[1] * n.y, inverse[2] * n.x + inverse[3] * n.y}; };
    auto add = [&](float x, float y, Vec n) {
        extras.points.insert(extras.points.end(), {x, y});
        extras.normals.insert(extras.normals.end(), {n.x, n.y});
        return uint16_t(extras.points.size() / 2 - 1);
    };
    const float h = halfWidth;
    for (const uint16_t index : set.edges) {
        const GPUEdge& edge = edges_[index];
        forEachCap(edge, style, GPULineStyle::kSquareCap, [&](float x, float y, Vec p) {
            if (p.x == 0 && p.y == 0)
                return;
            const Vec o = toShape(scaledTo(toDevice({-p.y, p.x}), h));
            const Vec minus{-p.x, -p.y};
            const uint16_t k = add(x, y, p);
            add(x, y, minus);
            add(x + o.x, y + o.y, p);
            add(x + o.x, y + o.y, minus);
            extras.indices.insert(extras.indices.end(), {k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 3)});
        });
    }
    if (style.join != GPULineStyle::kMiterJoin)
        return;
    const float limit = std::max(style.miterLimit, 1.0f);
    for (size_t j = 0; j + 6 <= set.joins.size(); j += 6) {
        Vec n1, n2;
        bool turnedBack;
        if (!joinNormals(&set.joins[j], n1, n2, turnedBack))
            continue;
        const float x = float(set.joins[j + 2]), y = float(set.joins[j + 3]);
        const Vec d1 = scaledTo(normalToDevice(n1), h), d2 = scaledTo(normalToDevice(n2), h);
        const Vec bisector = scaledTo({d1.x + d2.x, d1.y + d2.y}, 1);
        const float cosine = std::fabs(d2.x * bisector.x + d2.y * bisector.y) / h;
        if (!(cosine > 0))
            continue;
        const float ratio = 1 / cosine;
        const uint16_t k = add(x, y, n1);
        add(x, y, n2);
        if (ratio <= limit) {
            const Vec tip = toShape({bisector.x * h * ratio, bisector.y * h * ratio});
            add(x + tip.x, y + tip.y, {0, 0});
            extras.indices.insert(extras.indices.end(), {k, uint16_t(k + 1), uint16_t(k + 2)});
            continue;
        }
        // Cut square at the limit: the cut's half length follows from the miter's sides.
        const float sine = std::fabs(d2.x * bisector.y - d2.y * bisector.x) / h;
        const float halfCut = (ratio - limit) * (cosine / sine) * h;
        const Vec centre{bisector.x * h * limit, bisector.y * h * limit};
        const Vec across{-bisector.y * halfCut, bisector.x * halfCut};
        const Vec first = toShape({centre.x + across.x, centre.y + across.y});
        const Vec second = toShape({centre.x - across.x, centre.y - across.y});
        const Vec middle = toShape(centre);
        add(x + first.x, y + first.y, {0, 0});
        add(x + second.x, y + second.y, {0, 0});
        const uint16_t shared = second.y * middle.x - second.x * middle.y < 0 ? uint16_t(k + 1) : k;
        extras.indices.insert(extras.indices.end(), {k, uint16_t(k + 1), uint16_t(k + 2), shared, uint16_t(k + 2), uint16_t(k + 3)});
    }
}

void GPUShape::drawStrokes(GLRenderer& renderer, const display::RenderTransform& state)
{
    const display::ColorTransform& transform = state.colorTransform;
    bool translucent = !transform.isIdentity() && (transform.multiplier[0] < 256 || transform.offset[0] < 0);
    for (const auto& set : strokeSets_) {
        const GPULineStyle* style = set ? lineStyle(set->lineIndex) : nullptr;
        translucent = translucent || (style && style->fill && style->fill->hasAlpha);
    }
    const bool layered = GLRenderer::blendModeNeedsLayer(&state.stack, 0, translucent ? kTranslucent : 0);
    const std::array<float, 6> m = display::MATRIX::toFloats(state.matrix);
    const float determinant = m[0] * m[3] - m[1] * m[2];
    if (determinant == 0)
        return;
    const float inverse[4] = {m[3] / determinant, -m[1] / determinant, -m[2] / determinant, m[0] / determinant};
    const float v = float(renderer.twipsPerPixel());
    StrokeExtras extras;
    for (const auto& set : strokeSets_) {
        GPULineStyle* style = set && !set->edges.empty() ? lineStyle(set->lineIndex) : nullptr;
        if (!style || !style->fill)
            continue;
        float scale;
        switch (style->scaleMode) {
        case 6:
            scale = v * 0.05f;
            break;
        case 4:
            scale = m[1] + m[3];
            break;
        case 2:
            scale = m[0] + m[2];
            break;
        default:
            scale = std::sqrt((m[0] + m[2]) * (m[0] + m[2]) + (m[1] + m[3]) * (m[1] + m[3])) * 0.70710677f;
            break;
        }
        const bool hairline = scale * style->width <= 2 * v;
        if (!buildStroke(*set, *style, hairline, flatTolerance_))
            return;
        const auto& indices = hairline ? set->lineIndices : set->triangleIndices;
        if (indices.empty())
            continue;
        if (layered)
            renderer.beginDepthLayer();
        if (renderer.setupFillProgram(state, hairline ? 2 : 3, *style->fill, style, 0)) {
            if (hairline) {
                renderer.drawIndexedLines(points_.data(), indices.data(), int32_t(indices.size()));
            } else {
                renderer.drawIndexedTriangles(points_.data(), indices.data(), int32_t(indices.size()), normals_.data());
                extras.clear();
                buildCapsAndMiters(*set, *style, m.data(), inverse, renderer.lastHalfStrokeWidth(), extras);
                if (!extras.indices.empty())
                    renderer.drawIndexedTriangles(extras.points.data(), extras.indices.data(), int32_t(extras.indices.size()),
                                                  extras.normals.data());
            }
        }
        if (layered)
            renderer.endDepthLayer();
    }
}

} // namespace render
