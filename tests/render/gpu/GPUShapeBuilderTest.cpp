#include "display/render/RenderTransform.h"
#include "render/gpu/GPUFillRegion.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "tests/render/gpu/RendererFixture.h"

#include <GL/glu.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// The outline of a round: one or two contours of 3 to 16 points within 4000 twips of the origin,
// quadratic every third round.
Outline randomOutline(std::mt19937& random, int32_t round)
{
    std::uniform_int_distribution<int32_t> coordinate(-4000, 4000);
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
    return outline;
}

TEST(GPUShapeBuilderTest, RandomOutlinesCoverWhatTheGluTessellatorCovers)
{
    std::mt19937 random(46);
    for (int32_t round = 0; round < 60; ++round) {
        const bool curved = round % 3 == 2;
        const Outline outline = randomOutline(random, round);
        for (const bool evenOdd : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << (evenOdd ? " even-odd" : " non-zero"));
            auto shape = build(outline, evenOdd);
            ASSERT_TRUE(shape->prepare(shape->toleranceFor(scaled(1), 20)));
            const double reference = gluArea(flattenedPath(*shape), evenOdd);
            // Crossings are resolved to whole twips of x, which may shave slivers off the area;
            // strip corners on curves lie on the curve, up to the tolerance off its sections.
            EXPECT_NEAR(triangleArea(*shape), reference, (curved ? 2e-3 : 1e-3) * reference + 2000);
        }
    }
}

TEST(GPUShapeBuilderTest, DegenerateSegmentsAreDroppedOrStraightened)
{
    struct Case
    {
        const char* name;
        int32_t cx, cy, x, y;
        size_t edges;
        bool straight;
    };
    // From (0, 0): each case adds one segment, then a closing line back.
    const Case cases[] = {
        {"one-twip loop back to the pen", 1, 0, 0, 0, 0, false},
        {"loop back to the pen goes out and back", 500, 500, 0, 0, 2, true},
        {"control on the chord", 300, 300, 1000, 1000, 2, true},
        {"control at the truncated midpoint", 500, -250, 1001, -501, 2, true},
        {"control at the anchor", 1000, 0, 1000, 0, 2, true},
        {"control off the chord", 1000, 0, 1000, 1000, 2, false},
        {"control beyond the ends splits", -500, 500, 1000, 1000, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPUShapeBuilder builder;
        builder.begin(1, 0);
        builder.setFill0(1, false);
        builder.moveTo(0, 0);
        builder.curveTo(c.cx, c.cy, c.x, c.y);
        builder.lineTo(0, 0);
        auto shape = builder.end();
        ASSERT_EQ(shape->edges().size(), c.edges);
        if (c.edges > 0) {
            EXPECT_EQ(shape->edges()[0].straight(), c.straight);
        }
        for (const GPUEdge& edge : shape->edges())
            EXPECT_TRUE(edge.x0 < edge.x1 || (edge.x0 == edge.x1 && edge.y0 <= edge.y1));
    }
}

TEST(GPUShapeBuilderTest, AnEdgeWithTheSameFillOnBothSidesBelongsToNoRegion)
{
    GPUShapeBuilder builder;
    builder.begin(2, 0);
    builder.setFill0(1, true);
    builder.setFill1(1, true);
    builder.moveTo(0, 0);
    builder.lineTo(100, 100);
    builder.setFill1(2, true);
    builder.lineTo(200, 0);
    auto shape = builder.end();
    ASSERT_EQ(shape->regions().size(), 2u);
    EXPECT_EQ(shape->regions()[0]->edges, std::vector<uint16_t>{1});
    EXPECT_EQ(shape->regions()[1]->edges, std::vector<uint16_t>{1});
    EXPECT_EQ(shape->edges().size(), 2u);
}

std::unique_ptr<GPUShape> circles(int32_t count, int32_t radius)
{
    GPUShapeBuilder builder;
    builder.begin(1, 0);
    builder.setFill0(1, false);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = (i % 40) * 3 * radius, y = (i / 40) * 3 * radius;
        builder.moveTo(x + radius, y);
        builder.curveTo(x + radius, y + radius, x, y + radius);
        builder.curveTo(x - radius, y + radius, x - radius, y);
        builder.curveTo(x - radius, y - radius, x, y - radius);
        builder.curveTo(x + radius, y - radius, x + radius, y);
    }
    return builder.end();
}

TEST(GPUShapeBuilderTest, ZoomingBeyondTwiceFlattensAgain)
{
    auto shape = circles(1, 4000);
    ASSERT_TRUE(shape->prepare(shape->toleranceFor(scaled(1), 20)));
    const size_t points = shape->points().size();
    const double area = triangleArea(*shape);
    EXPECT_EQ(shape->flattenCount(), 1);
    ASSERT_TRUE(shape->prepare(shape->toleranceFor(scaled(1.9), 20)));
    EXPECT_EQ(shape->flattenCount(), 1);
    ASSERT_TRUE(shape->prepare(shape->toleranceFor(scaled(2.1), 20)));
    EXPECT_EQ(shape->flattenCount(), 2);
    EXPECT_GT(shape->points().size(), points);
    // A finer outline of a convex shape only gains area, towards the exact one: the inner square
    // and four parabolic segments of 2/3 of their control triangles.
    EXPECT_GT(triangleArea(*shape), area);
    const double exact = 10.0 / 3 * 4000 * 4000;
    EXPECT_NEAR(triangleArea(*shape), exact, 1e-3 * exact);
    ASSERT_TRUE(shape->prepare(shape->toleranceFor(scaled(1.2), 20)));
    EXPECT_EQ(shape->flattenCount(), 2);
    ASSERT_TRUE(shape->prepare(shape->toleranceFor(scaled(0.5), 20)));
    EXPECT_EQ(shape->flattenCount(), 3);
}

TEST(GPUShapeBuilderTest, MoreThan65534PointsFailsTheShapeForGood)
{
    // Each quarter circle needs all 128 sections at the finest tolerance.
    auto shape = circles(130, 20000);
    EXPECT_FALSE(shape->prepare(1));
    EXPECT_TRUE(shape->failed());
    EXPECT_FALSE(shape->prepare(GPUShape::kMaxTolerance));
    EXPECT_FALSE(shape->draw(nullptr, scaled(1)));

    auto fits = circles(120, 20000);
    EXPECT_TRUE(fits->prepare(1));
    EXPECT_LE(fits->points().size() / 2, size_t(GPUShape::kMaxPoints));
}

TEST(GPUShapeBuilderTest, AnEmptyShapeDrawsNothingAndSucceeds)
{
    GPUShapeBuilder builder;
    builder.begin(1, 0);
    auto shape = builder.end();
    EXPECT_TRUE(shape->isEmpty());
    EXPECT_TRUE(shape->draw(nullptr, scaled(1)));
}

TEST(GPUShapeBuilderTest, ManyCrossingsAndLongChainsGrowTheirStores)
{
    // A star of 61 points: every edge crosses most others, far past eight events per edge.
    Outline star;
    std::vector<int32_t> points;
    constexpr int32_t kPoints = 61;
    for (int32_t i = 0; i < kPoints; ++i) {
        const double angle = 2 * 3.14159265358979 * ((i * 30) % kPoints) / kPoints;
        points.push_back(int32_t(std::lround(10000 * std::cos(angle))));
        points.push_back(int32_t(std::lround(10000 * std::sin(angle))));
    }
    star.contours.push_back(points);
    // A square whose top bows inwards in 128 sections: one strip whose upper chain is all reflex
    // vertices, far past 128 stacked at once.
    Outline bowed;
    bowed.contours.push_back({0, 0, 40000, 0, 40000, 40000, 0, 40000});
    bowed.controls.push_back({20000, 30000, 40000, 0, 40000, 40000, 0, 40000});
    for (const Outline* outline : {&star, &bowed}) {
        for (const bool evenOdd : {false, true}) {
            auto shape = build(*outline, evenOdd);
            ASSERT_TRUE(shape->prepare(1));
            const double reference = gluArea(flattenedPath(*shape), evenOdd);
            EXPECT_NEAR(triangleArea(*shape), reference, 2e-3 * reference);
        }
    }
}

// Cairo's fill of the outline on a size x size surface showing the square of 8000 twips around the
// origin, without anti-aliasing: 255 where a pixel's centre is inside.
std::vector<uint8_t> cairoFill(const Outline& outline, bool evenOdd, int32_t size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_scale(cr, size / 8000.0, size / 8000.0);
    cairo_translate(cr, 4000, 4000);
    for (size_t c = 0; c < outline.contours.size(); ++c) {
        const auto& points = outline.contours[c];
        const auto& controls = outline.controls[c];
        const size_t count = points.size() / 2;
        cairo_move_to(cr, points[0], points[1]);
        for (size_t i = 1; i <= count; ++i) {
            const size_t p = i % count;
            const double x0 = points[2 * (i - 1)], y0 = points[2 * (i - 1) + 1], x = points[2 * p], y = points[2 * p + 1];
            if (controls.empty()) {
                cairo_line_to(cr, x, y);
                continue;
            }
            // The quadratic as the cubic with control points two thirds of the way to its own.
            const double cx = controls[2 * (i - 1)], cy = controls[2 * (i - 1) + 1];
            cairo_curve_to(cr, x0 + 2 * (cx - x0) / 3, y0 + 2 * (cy - y0) / 3, x + 2 * (cx - x) / 3, y + 2 * (cy - y) / 3, x, y);
        }
        cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    std::vector<uint8_t> coverage(size_t(size) * size);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < size; ++y)
        std::copy(data + y * stride, data + y * stride + size, coverage.begin() + y * size);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return coverage;
}

// How far the point lies from the nearest segment of the contours (x, y pairs, each closed).
double distanceToPath(const std::vector<std::vector<double>>& contours, double x, double y)
{
    double nearest = INFINITY;
    for (const auto& c : contours) {
        const size_t n = c.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const double ax = c[2 * i], ay = c[2 * i + 1], bx = c[2 * ((i + 1) % n)], by = c[2 * ((i + 1) % n) + 1];
            const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
            const double t = length > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length, 0.0, 1.0) : 0.0;
            nearest = std::min(nearest, std::hypot(ax + t * dx - x, ay + t * dy - y));
        }
    }
    return nearest;
}

class GPUShapeCoverageTest : public testing::RendererFixture
{
protected:
    static constexpr int32_t kSize = 64;
    GPUShapeCoverageTest() : RendererFixture(kSize) {}
};

// Random outlines (straight and quadratic, one or two contours, self-crossing, both rules) drawn
// white on black cover the pixels Cairo fills, wherever the pixel's centre lies more than a pixel
// and a half from the flattened outline (the two flatten curves differently, and slivers between
// crossing edges thinner than a pixel are sampled differently).
TEST_F(GPUShapeCoverageTest, DrawnCoverageEqualsCairosFillAwayFromEdges)
{
    ASSERT_TRUE(renderer->pushTarget(*target));
    display::RenderTransform state;
    constexpr float kScale = kSize * 20 / 8000.0f;
    constexpr double kTwipsPerPixel = 8000.0 / kSize;
    state.matrix = display::MATRIX::scaleFloat(kScale, kScale);
    state.matrix.tx = state.matrix.ty = int32_t(4000 * kScale);
    std::mt19937 random(47);
    int32_t compared = 0;
    for (int32_t round = 0; round < 30; ++round) {
        const Outline outline = randomOutline(random, round);
        for (const bool evenOdd : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << (evenOdd ? " even-odd" : " non-zero"));
            renderer->clear(nullptr, 0xFF000000);
            auto shape = build(outline, evenOdd);
            shape->setFillStyle(1, std::make_unique<GPUSolidFill>(0xFFFFFFFF));
            ASSERT_TRUE(shape->draw(renderer.get(), state));
            const std::vector<uint8_t> reference = cairoFill(outline, evenOdd, kSize);
            const auto path = flattenedPath(*shape);
            int32_t wrong = 0;
            for (int32_t y = 0; y < kSize; ++y) {
                for (int32_t x = 0; x < kSize; ++x) {
                    const double sx = (x + 0.5) * kTwipsPerPixel - 4000, sy = (y + 0.5) * kTwipsPerPixel - 4000;
                    if (distanceToPath(path, sx, sy) < 1.5 * kTwipsPerPixel)
                        continue;
                    ++compared;
                    const bool drawn = target->pixel(x, y)[0] == 255, filled = reference[size_t(y * kSize + x)] == 255;
                    if (drawn != filled && wrong++ < 3)
                        ADD_FAILURE() << "at (" << x << ", " << y << ") drawn " << drawn;
                }
            }
        }
    }
    EXPECT_GT(compared, 30 * 2 * kSize * kSize / 3);
}

} // namespace
} // namespace render
