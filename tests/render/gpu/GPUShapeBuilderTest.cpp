#include "display/render/RenderTransform.h"
#include "render/gpu/GPUFillRegion.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace render {
namespace {

struct Outline
{
    // Each contour: x, y pairs, closed back to its first point by the builder.
    std::vector<std::vector<int32_t>> contours;
    // Per contour, a control point before every point after the first, or empty for straight sides.
    std::vector<std::vector<int32_t>> controls;
};

std::unique_ptr<GPUShape> build(const Outline& outline, bool evenOdd)
{
    GPUShapeBuilder builder;
    builder.begin(1, 0);
    builder.setFill0(1, evenOdd);
    for (size_t c = 0; c < outline.contours.size(); ++c) {
        const auto& points = outline.contours[c];
        const auto* controls = c < outline.controls.size() && !outline.controls[c].empty() ? &outline.controls[c] : nullptr;
        builder.moveTo(points[0], points[1]);
        const size_t count = points.size() / 2;
        for (size_t i = 1; i <= count; ++i) {
            const size_t p = i % count;
            if (controls)
                builder.curveTo((*controls)[2 * (i - 1)], (*controls)[2 * (i - 1) + 1], points[2 * p], points[2 * p + 1]);
            else
                builder.lineTo(points[2 * p], points[2 * p + 1]);
        }
    }
    return builder.end();
}

double triangleArea(const GPUShape& shape)
{
    const auto& points = shape.points();
    double area = 0;
    for (const auto& region : shape.regions()) {
        const auto& t = region->triangles;
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            const double ax = points[2 * t[i]], ay = points[2 * t[i] + 1];
            const double bx = points[2 * t[i + 1]], by = points[2 * t[i + 1] + 1];
            const double cx = points[2 * t[i + 2]], cy = points[2 * t[i + 2] + 1];
            area += std::fabs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
        }
    }
    return area;
}

// The shape's flattened edges put back in path order, one contour per subpath.
std::vector<std::vector<double>> flattenedPath(const GPUShape& shape)
{
    std::vector<std::vector<double>> contours;
    const auto& points = shape.points();
    for (const GPUEdge& edge : shape.edges()) {
        std::vector<double> edgePoints;
        for (int32_t i = 0; i < edge.pointCount; ++i) {
            const int32_t p = edge.firstPoint + ((edge.flags & GPUEdge::kReversed) ? edge.pointCount - 1 - i : i);
            edgePoints.push_back(points[2 * size_t(p)]);
            edgePoints.push_back(points[2 * size_t(p) + 1]);
        }
        if (contours.empty() || contours.back()[contours.back().size() - 2] != edgePoints[0] ||
            contours.back().back() != edgePoints[1])
            contours.emplace_back(edgePoints.begin(), edgePoints.begin() + 2);
        contours.back().insert(contours.back().end(), edgePoints.begin() + 2, edgePoints.end());
    }
    return contours;
}

struct GluResult
{
    std::vector<double> triangles;
    std::vector<std::unique_ptr<double[]>> made;
};

double gluArea(const std::vector<std::vector<double>>& contours, bool evenOdd)
{
    GluResult result;
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(+[](void* vertex, void* data) {
        auto* out = static_cast<GluResult*>(data);
        out->triangles.push_back(static_cast<double*>(vertex)[0]);
        out->triangles.push_back(static_cast<double*>(vertex)[1]);
    }));
    // An edge flag callback makes GLU hand out separate triangles only.
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(+[](GLboolean) {}));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(+[](GLdouble coords[3], void*[4], GLfloat[4], void** out,
                                                                                       void* data) {
        auto* result = static_cast<GluResult*>(data);
        result->made.push_back(std::make_unique<double[]>(3));
        std::copy(coords, coords + 3, result->made.back().get());
        *out = result->made.back().get();
    }));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    std::vector<std::vector<double>> vertices;
    for (const auto& contour : contours)
        for (size_t i = 0; i < contour.size(); i += 2)
            vertices.push_back({contour[i], contour[i + 1], 0});
    gluTessBeginPolygon(tess, &result);
    size_t next = 0;
    for (const auto& contour : contours) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < contour.size(); i += 2, ++next)
            gluTessVertex(tess, vertices[next].data(), vertices[next].data());
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    double area = 0;
    const auto& t = result.triangles;
    for (size_t i = 0; i + 5 < t.size(); i += 6)
        area += std::fabs((t[i + 2] - t[i]) * (t[i + 5] - t[i + 1]) - (t[i + 3] - t[i + 1]) * (t[i + 4] - t[i])) / 2;
    return area;
}

display::RenderTransform scaled(double scale)
{
    display::RenderTransform state;
    state.matrix.a = state.matrix.d = int32_t(scale * 65536);
    return state;
}

TEST(GPUShapeBuilderTest, RandomOutlinesCoverWhatTheGluTessellatorCovers)
{
    std::mt19937 random(46);
    std::uniform_int_distribution<int32_t> coordinate(-4000, 4000);
    for (int32_t round = 0; round < 60; ++round) {
        const bool curved = round % 3 == 2;
        Outline outline;
        const int32_t contours = 1 + round % 2;
        for (int32_t c = 0; c < contours; ++c) {
            const int32_t count = 3 + int32_t(random() % 14);
            std::vector<int32_t> points, controls;
            for (int32_t i = 0; i < count; ++i) {
                points.push_back(coordinate(random));
                points.push_back(coordinate(random));
                if (curved) {
                    controls.push_back(coordinate(random));
                    controls.push_back(coordinate(random));
                }
            }
            outline.contours.push_back(points);
            outline.controls.push_back(controls);
        }
        for (const bool evenOdd : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << (evenOdd ? " even-odd" : " non-zero"));
            auto shape = build(outline, evenOdd);
            ASSERT_TRUE(shape->prepare(shape->toleranceFor(scaled(1), 20)));
            const double reference = gluArea(flattenedPath(*shape), evenOdd);
            // Crossings are resolved to whole twips of x, which may shave slivers off the area;
            // piece corners on curves lie on the curve, up to the tolerance off its sections.
            EXPECT_NEAR(triangleArea(*shape), reference, (curved ? 2e-3 : 1e-3) * reference + 2000);
        }
    }
}

} // namespace
} // namespace render
