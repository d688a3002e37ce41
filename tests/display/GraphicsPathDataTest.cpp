#include "display/GraphicsPathData.h"
#include "display/MemoryAccounting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace display {
namespace {

// The walk as text: m for moves, l for lines, c for curves, b for cubics, with end points.
struct RecordingSink : PathWalkSink {
    std::string walked;
    void point(char kind, float x, float y) { walked += std::string(walked.empty() ? "" : " ") + kind + std::to_string(int(x)) + "," + std::to_string(int(y)); }
    void moveTo(float x, float y) override { point('m', x, y); }
    void lineTo(float x, float y) override { point('l', x, y); }
    void curveTo(float, float, float ax, float ay) override { point('c', ax, ay); }
    void cubicTo(float, float, float, float, float ax, float ay) override { point('b', ax, ay); }
};

struct Path {
    GraphicsPathData data {nullptr};
    PathRange commands;
    PathRange coordinates;
    Path(std::vector<uint32_t> codes, std::vector<float> points)
    {
        std::copy(codes.begin(), codes.end(), data.appendCommands(uint32_t(codes.size()), commands));
        std::copy(points.begin(), points.end(), data.appendCoordinates(uint32_t(points.size()), coordinates));
    }
};

struct CountingAccounting : MemoryAccounting {
    int64_t bytes = 0;
    void addExternalBytes(size_t added) override { bytes += int64_t(added); }
    void removeExternalBytes(size_t removed) override { bytes -= int64_t(removed); }
};

TEST(GraphicsPathData, GrowsByAQuarterKeepsItsCapacityWhenClearedAndCountsIt)
{
    CountingAccounting accounting;
    {
        GraphicsPathData data(&accounting);
        EXPECT_EQ(accounting.bytes, 3 * 128 * 4);
        PathRange range;
        data.appendCommands(3, range);
        EXPECT_EQ(data.commandCapacity(), 128u);
        EXPECT_EQ(range.first, 0);
        EXPECT_EQ(range.end, 3);
        data.appendCommands(200, range);
        EXPECT_EQ(range.first, 3);
        EXPECT_EQ(data.commandCapacity(), 253u) << "203 and a quarter of it";
        EXPECT_EQ(accounting.bytes, (253 + 2 * 128) * 4);
        data.clear();
        EXPECT_EQ(data.commandCount(), 0u);
        EXPECT_EQ(data.commandCapacity(), 253u);
        const std::unique_ptr<GraphicsPathData> copied = data.copy();
        EXPECT_EQ(accounting.bytes, 2 * (253 + 2 * 128) * 4);
    }
    EXPECT_EQ(accounting.bytes, 0);
}

TEST(GraphicsPathData, BoundsEndWhereCoordinatesRunOutButDrawingGoesOn)
{
    struct Case {
        int32_t version;
        std::vector<uint32_t> commands;
        std::vector<float> coordinates;
        SRECT bounds;
        const char* walked;
    };
    const Case cases[] = {
        // The second line has no coordinates: the bounds stop, the drawing moves to (0, 0) and goes on past
        // an unknown command.
        {13, {1, 2, 2, 7, 2}, {0, 0, 100, 0}, {0, 100, 0, 0}, "m0,0 l100,0 m0,0 m0,0"},
        // Before version 13 a cubic is skipped and the line after it reads the cubic's coordinates.
        {12, {1, 6, 2}, {0, 0, 10, 10, 20, 20, 30, 0}, {0, 10, 0, 10}, "m0,0 l10,10"},
        {13, {1, 6, 2}, {0, 0, 0, 40, 40, 40, 40, 0}, {0, 40, 0, 30}, "m0,0 b40,0 m0,0"},
        {13, {1, 4, 5}, {0, 0, 9, 9, 10, 20, 9, 9, 30, 40}, {10, 30, 20, 40}, "m0,0 m10,20 l30,40"},
    };
    for (const Case& c : cases) {
        Path path(c.commands, c.coordinates);
        SRECT bounds, outer;
        SPOINT pen {0, 0};
        path.data.pathBounds(c.version, path.commands, path.coordinates, 0, 0, bounds, outer, pen);
        EXPECT_EQ(bounds, c.bounds) << c.walked;
        RecordingSink sink;
        path.data.walkPath(c.version, path.commands, path.coordinates, sink);
        EXPECT_EQ(sink.walked, c.walked);
    }
}

TEST(GraphicsPathData, StrokesInflateByHalfTheWidthOrTheirMiter)
{
    EXPECT_EQ(GraphicsPathData::strokeInflation(20, 0), 10);
    EXPECT_EQ(GraphicsPathData::strokeInflation(20, 768), 40);
    Path line({1, 2}, {0, 0, 100, 0});
    SRECT bounds, outer;
    SPOINT pen;
    line.data.pathBounds(13, line.commands, line.coordinates, 20, 768, bounds, outer, pen);
    EXPECT_EQ(outer, (SRECT {-40, 140, -40, 40}));
    EXPECT_EQ(pen, (SPOINT {100, 0}));

    GraphicsPathData vertices(nullptr);
    PathRange range;
    const float corners[] = {0.4f, 0, 10, 0, 0, 10.6f};
    std::copy(corners, corners + 6, vertices.appendCoordinates(6, range));
    SRECT triangle, stroked;
    vertices.triangleBounds(range, 20, 0, triangle, stroked);
    EXPECT_EQ(triangle, (SRECT {0, 10, 0, 11}));
    EXPECT_EQ(stroked, (SRECT {-10, 20, -10, 21}));
}

TEST(GraphicsPathData, TriangleListsTakeIndicesOrVerticesThreeAtATime)
{
    GraphicsPathData data(nullptr);
    PathRange vertices, indices, none;
    std::fill_n(data.appendCoordinates(14, vertices), 14, 0.0f);
    const uint32_t order[] = {0, 1, 2, 2, 1, 7, 0, 1, 2};
    std::copy(order, order + 9, data.appendCommands(9, indices));
    none = {indices.end, indices.end};
    struct Case {
        PathRange indices;
        const char* visited;
    };
    // Seven vertices make two triangles; an index past the vertices ends the list.
    for (const Case& c : {Case {none, "012 345 "}, Case {indices, "012 "}}) {
        std::string visited;
        data.forEachTriangle(vertices, c.indices, [&](const int32_t at[3]) {
            for (int k = 0; k < 3; ++k)
                visited += std::to_string(at[k]);
            visited += ' ';
        });
        EXPECT_EQ(visited, c.visited);
    }
}

} // namespace
} // namespace display
