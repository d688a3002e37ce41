// Strokes of tessellated shapes: the geometry of caps and joins, and the stroke pass on Mesa.

#include "display/render/RenderTransform.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "render/gpu/GPUStrokeSet.h"
#include "tests/render/gpu/GLCallLog.h"
#include "tests/render/gpu/RendererFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace render {
namespace {

using display::MATRIX;
using Path = std::vector<std::pair<int32_t, int32_t>>;

// Half a pixel squared at scale 1, far below the radii used here: arcs are subdivided.
constexpr int32_t kTolerance = 100;

std::unique_ptr<GPULineStyle> lineStyle(float width, int32_t join, int32_t cap, float miterLimit = 3)
{
    auto style = std::make_unique<GPULineStyle>();
    style->width = width;
    style->join = join;
    style->startCap = style->endCap = cap;
    style->miterLimit = miterLimit;
    style->fill = std::make_unique<GPUSolidFill>(0xFF00C000);
    return style;
}

// One subpath through the points with line style 1, flattened.
std::unique_ptr<GPUShape> strokedPath(const Path& path, std::unique_ptr<GPULineStyle> style)
{
    GPUShapeBuilder builder;
    builder.begin(0, 1);
    builder.setLine(1);
    builder.moveTo(path[0].first, path[0].second);
    for (size_t i = 1; i < path.size(); ++i)
        builder.lineTo(path[i].first, path[i].second);
    std::unique_ptr<GPUShape> shape = builder.end();
    shape->setLineStyle(1, std::move(style));
    EXPECT_TRUE(shape->prepare(kTolerance));
    return shape;
}

int32_t vertexCount(const GPUShape& shape)
{
    return int32_t(shape.points().size() / 2);
}

TEST(GPUStrokeGeometryTest, HairlinesAreSegmentsWithoutCapsOrJoins)
{
    auto shape = strokedPath({{0, 0}, {1000, 0}, {1000, 800}}, lineStyle(200, GPULineStyle::kRoundJoin, GPULineStyle::kRoundCap));
    GPUStrokeSet& set = *shape->strokeSet(1);
    const GPULineStyle& style = *shape->lineStyle(1);
    const int32_t flattened = vertexCount(*shape);
    EXPECT_EQ(flattened, 8) << "two rows of two points per edge";
    ASSERT_EQ(shape->normals().size(), shape->points().size());

    ASSERT_TRUE(shape->buildStroke(set, style, true, kTolerance));
    EXPECT_EQ(set.lineIndices.size(), 4u);
    EXPECT_TRUE(set.triangleIndices.empty());
    EXPECT_EQ(vertexCount(*shape), flattened);

    // The extruded stroke adds two triangles per segment, round caps at both ends and a round join.
    ASSERT_TRUE(shape->buildStroke(set, style, false, kTolerance));
    EXPECT_GT(vertexCount(*shape), flattened + 2 * 3 + 3);
    for (uint16_t index : set.triangleIndices)
        EXPECT_LT(index, vertexCount(*shape));
    // Built once per flattening.
    const int32_t built = vertexCount(*shape);
    ASSERT_TRUE(shape->buildStroke(set, style, false, kTolerance));
    EXPECT_EQ(vertexCount(*shape), built);
}

// Where the path turns back on itself only a round join shows (as a cap); bevels and miters add
// nothing there, neither when built nor at draw time.
TEST(GPUStrokeGeometryTest, AReversalGetsARoundCapOnlyWithRoundJoins)
{
    const float matrix[4] = {1, 0, 0, 1};
    for (const int32_t join : {GPULineStyle::kRoundJoin, GPULineStyle::kBevelJoin, GPULineStyle::kMiterJoin}) {
        auto shape = strokedPath({{0, 0}, {1000, 0}, {400, 0}}, lineStyle(200, join, GPULineStyle::kNoCap));
        GPUStrokeSet& set = *shape->strokeSet(1);
        ASSERT_EQ(set.joins.size(), 6u);
        const int32_t flattened = vertexCount(*shape);
        ASSERT_TRUE(shape->buildStroke(set, *shape->lineStyle(1), false, kTolerance));
        const int32_t added = vertexCount(*shape) - flattened;
        if (join == GPULineStyle::kRoundJoin) {
            EXPECT_GT(added, 3);
            // The cap's fan leaves the turn forwards: its third normal points along +x.
            const size_t third = size_t(flattened + 2) * 2;
            EXPECT_GT(shape->normals()[third], 0);
            EXPECT_EQ(shape->points()[third], 1000);
        } else {
            EXPECT_EQ(added, 0) << join;
        }
        GPUShape::StrokeExtras extras;
        shape->buildCapsAndMiters(set, *shape->lineStyle(1), matrix, matrix, 100, extras);
        EXPECT_TRUE(extras.indices.empty()) << join;
    }
}

// A closed subpath has no caps, and a join at the point where it started.
TEST(GPUStrokeGeometryTest, AClosedSubpathHasNoCapsAndJoinsAtItsStart)
{
    auto shape = strokedPath({{0, 0}, {1000, 0}, {1000, 800}, {0, 0}}, lineStyle(200, GPULineStyle::kBevelJoin, GPULineStyle::kSquareCap));
    GPUStrokeSet& set = *shape->strokeSet(1);
    for (const GPUEdge& edge : shape->edges())
        EXPECT_EQ(edge.flags & (GPUEdge::kOpenStart | GPUEdge::kOpenEnd), 0);
    ASSERT_EQ(set.joins.size(), 18u);
    bool atStart = false;
    for (size_t j = 0; j < set.joins.size(); j += 6)
        atStart = atStart || (set.joins[j + 2] == 0 && set.joins[j + 3] == 0);
    EXPECT_TRUE(atStart);

    const int32_t flattened = vertexCount(*shape);
    ASSERT_TRUE(shape->buildStroke(set, *shape->lineStyle(1), false, kTolerance));
    EXPECT_EQ(vertexCount(*shape) - flattened, 9) << "one bevel of three vertices per corner";
    const float matrix[4] = {1, 0, 0, 1};
    GPUShape::StrokeExtras extras;
    shape->buildCapsAndMiters(set, *shape->lineStyle(1), matrix, matrix, 100, extras);
    EXPECT_TRUE(extras.indices.empty()) << "square caps need open ends";
}

// A sharp miter (14 degrees inside, ratio 1 / sin 7 degrees, about 8.2) at (1000, 0): under the limit it ends in a
// tip at h times the ratio; over it, it is cut square at h times the limit, a limit below 1
// counting as 1. The cut's ends lie on the miter's sides.
TEST(GPUStrokeGeometryTest, MitersOverTheLimitAreCutAtIt)
{
    const float identity[4] = {1, 0, 0, 1};
    constexpr float h = 100;
    const double halfAngle = std::atan2(250.0, 1000.0) / 2;
    const double ratio = 1 / std::sin(halfAngle);
    struct Case {
        float limit;
        size_t vertices;
        double distance;
    };
    for (const Case c : {Case {10, 3, h * ratio}, Case {3, 4, h * 3}, Case {0.5f, 4, h * 1}}) {
        auto shape = strokedPath({{0, 0}, {1000, 0}, {0, 250}}, lineStyle(2 * h, GPULineStyle::kMiterJoin, GPULineStyle::kNoCap, c.limit));
        GPUShape::StrokeExtras extras;
        shape->buildCapsAndMiters(*shape->strokeSet(1), *shape->lineStyle(1), identity, identity, h, extras);
        ASSERT_EQ(extras.points.size(), c.vertices * 2) << c.limit;
        EXPECT_EQ(extras.indices.size(), (c.vertices - 2) * 3) << c.limit;
        // The tip, or the middle of the cut, straight out from the corner along the bisector.
        double x = 0, y = 0;
        for (size_t v = 2; v < c.vertices; ++v) {
            x += extras.points[v * 2] - 1000.0;
            y += extras.points[v * 2 + 1];
            EXPECT_EQ(extras.normals[v * 2], 0);
        }
        x /= double(c.vertices - 2);
        y /= double(c.vertices - 2);
        EXPECT_NEAR(std::hypot(x, y), c.distance, 0.05) << c.limit;
        EXPECT_GT(x, 0) << "outside the corner";
        if (c.vertices == 4) {
            // Each cut end is at h from the side it belongs to.
            const double dx = extras.points[4] - extras.points[6], dy = extras.points[5] - extras.points[7];
            const double halfCut = std::hypot(dx, dy) / 2;
            const double along = std::hypot(x, y);
            EXPECT_NEAR(halfCut, (ratio * h - along) * std::tan(halfAngle), 0.05) << c.limit;
        }
    }
}

class GPUStrokeTest : public testing::RendererFixture
{
protected:
    GPUStrokeTest() : RendererFixture(64, 0xFFFFFFFF) {}

    // Pixels of column x that show the stroke's green.
    int32_t strokeRows(int32_t x) const
    {
        int32_t rows = 0;
        for (int32_t y = 0; y < 64; ++y)
            rows += target->pixel(x, y) == std::vector<int> {0, 192, 0, 255};
        return rows;
    }
};

// A horizontal stroke 10 pixels wide through a matrix scaling by 2 (in twips at 20 a pixel): 20
// pixels wide, or still 10 when it keeps its width.
TEST_F(GPUStrokeTest, NoScaleStrokesKeepTheirWidth)
{
    for (const int32_t scaleMode : {0, 6}) {
        renderer->clear(nullptr, 0xFFFFFFFF);
        auto style = lineStyle(200, GPULineStyle::kRoundJoin, GPULineStyle::kNoCap);
        style->scaleMode = scaleMode;
        auto shape = strokedPath({{40, 320}, {560, 320}}, std::move(style));
        display::RenderTransform state;
        state.matrix = MATRIX::scaleFixed(2 << 16, 2 << 16);
        ASSERT_TRUE(shape->draw(renderer.get(), state));
        EXPECT_EQ(strokeRows(30), scaleMode == 6 ? 10 : 20) << scaleMode;
        EXPECT_EQ(strokeRows(2), 0) << "no caps";
    }
}

// Hairlines are GL lines: strokes at most 2 pixels wide, and strokes whose one-axis scale is zero or
// negative.
TEST_F(GPUStrokeTest, ThinStrokesAreDrawnAsLines)
{
    struct Case {
        float width;
        int32_t scaleMode;
        int32_t a;
        bool lines;
        int32_t d = 1;
    };
    for (const Case c : {Case {40, 0, 1, true}, Case {41, 0, 1, false}, Case {200, 2, -1, true}, Case {200, 2, 1, false},
                         Case {200, 4, -1, false}, Case {200, 4, 1, true, -1}, Case {30, 6, -1, true}, Case {200, 6, -1, false}}) {
        renderer->clear(nullptr, 0xFFFFFFFF);
        auto style = lineStyle(c.width, GPULineStyle::kRoundJoin, GPULineStyle::kRoundCap);
        style->scaleMode = c.scaleMode;
        auto shape = strokedPath({{-600, 200}, {-40, 200}, {-40, 600}}, std::move(style));
        display::RenderTransform state;
        state.matrix = MATRIX::scaleFixed(c.a << 16, c.d << 16);
        testing::GLCallLog log;
        ASSERT_TRUE(shape->draw(renderer.get(), state));
        const int32_t lines = testing::GLCallLog::count("DrawElements 1 ");
        const int32_t triangles = testing::GLCallLog::count("DrawElements 4 ");
        EXPECT_EQ(lines, c.lines ? 1 : 0) << c.width << " " << c.scaleMode << " " << c.a << " " << c.d;
        EXPECT_EQ(triangles, c.lines ? 0 : 1) << c.width << " " << c.scaleMode << " " << c.a;
    }
}

} // namespace
} // namespace render
