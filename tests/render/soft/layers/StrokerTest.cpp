#include "render/soft/layers/Stroker.h"
#include "display/DisplayList.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/REdge.h"

#include "../raster/RasterFixtures.h"

#include <gtest/gtest.h>

#include <climits>

namespace render {
namespace {

using display::CurveSegment;
using display::SPOINT;

CurveSegment line(SPOINT from, SPOINT to)
{
    CurveSegment segment;
    segment.setLine(from, to);
    return segment;
}

// The outline edges of one stroke, made by a builder of the display side's own.
struct Outline {
    REdge* list = nullptr;
    display::EdgeBuilder builder{nullptr, nullptr, &list};

    ~Outline() { clear(); }
    void clear()
    {
        REdge::deleteList(list);
        list = nullptr;
    }
    int32_t count(bool curvesOnly = false) const
    {
        int32_t n = 0;
        for (const REdge* e = list; e; e = e->next)
            n += curvesOnly ? !e->isLine : 1;
        return n;
    }
};

uint16_t style(uint16_t join, uint16_t cap, uint16_t extra = 0)
{
    return uint16_t(join << Stroker::joinShift | cap << Stroker::startCapShift | cap << Stroker::endCapShift | extra);
}

// Strokes a polyline at factor 4 and returns the covered area in pixels.
double strokeArea(const std::vector<SPOINT>& points, uint16_t styleFlags, int32_t width, uint16_t miterLimit = 768)
{
    testing::Scene scene(FormatAlpha32, 80, 80, 4);
    RColor& fill = scene.solid(0, 0, 0, 255);
    Outline outline;
    Stroker stroker(outline.builder, 4, styleFlags, miterLimit);
    stroker.begin(width, &fill);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        stroker.addSegment(line(points[i], points[i + 1]));
    stroker.end();
    fill.next = nullptr;
    scene.context.addColors(outline.list, &fill);
    scene.paint();
    double area = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 80; ++x)
            area += scene.alphaAt(x, y) / 255.0;
    return area;
}

struct Bounds {
    int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
};

Bounds edgeBounds(const Outline& outline)
{
    Bounds b;
    for (const REdge* e = outline.list; e; e = e->next) {
        b.xmin = std::min({b.xmin, e->x0, e->x1});
        b.xmax = std::max({b.xmax, e->x0, e->x1});
        b.ymin = std::min(b.ymin, e->y0);
        b.ymax = std::max(b.ymax, e->y1);
    }
    return b;
}

TEST(StrokerTest, CapsAndJoinsCoverTheirArea)
{
    const double pi = 3.14159265358979;
    struct Case {
        const char* name;
        std::vector<SPOINT> points;
        uint16_t style;
        double expected;
    };
    // Width 40 raster units = 10 pixels; areas in pixels (16 raster units² each).
    const std::vector<SPOINT> bar{{40, 80}, {200, 80}};
    const std::vector<SPOINT> corner{{40, 40}, {200, 40}, {200, 200}};
    const Case cases[] = {
        {"no caps", bar, style(Stroker::joinRound, Stroker::capNone), 400},
        {"square caps", bar, style(Stroker::joinRound, Stroker::capSquare), 500},
        {"round caps", bar, style(Stroker::joinRound, Stroker::capRound), 400 + pi * 400 / 16},
        {"miter join", corner, style(Stroker::joinMiter, Stroker::capNone), 800},
        {"bevel join", corner, style(Stroker::joinBevel, Stroker::capNone), 787.5},
        {"round join", corner, style(Stroker::joinRound, Stroker::capNone), 775 + pi * 100 / 16},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(strokeArea(c.points, c.style, 40), c.expected, c.expected * 0.01) << c.name;
}

TEST(StrokerTest, ThinBelowFourRasterUnitsAtScaleTwo)
{
    RColor fill;
    Outline outline;
    Stroker stroker(outline.builder, 2, style(Stroker::joinRound, Stroker::capRound), 768);
    stroker.begin(3, &fill);
    EXPECT_FALSE(stroker.thick());
    stroker.addSegment(line({0, 10}, {20, 10}));
    stroker.end();
    Bounds thin = edgeBounds(outline);
    EXPECT_EQ(thin.ymin, 9);
    EXPECT_EQ(thin.ymax, 12);
    EXPECT_EQ(outline.count(true), 0) << "thin strokes have no round caps";

    outline.clear();
    stroker.begin(4, &fill);
    EXPECT_TRUE(stroker.thick());
    stroker.begin(0, &fill);
    EXPECT_EQ(stroker.width(), 2) << "a zero width is drawn at the raster scale";
}

TEST(StrokerTest, RightAngleMitersFullyWithinTheLimit)
{
    RColor fill;
    Outline outline;
    Stroker stroker(outline.builder, 1, style(Stroker::joinMiter, Stroker::capNone), 768);
    stroker.begin(20, &fill);
    stroker.addSegment(line({0, 0}, {100, 0}));
    stroker.addSegment(line({100, 0}, {100, 100}));
    stroker.end();
    Bounds b = edgeBounds(outline);
    EXPECT_EQ(b.xmax, 110);
    EXPECT_EQ(b.ymin, -10);


    // A limit of 1.0 cuts the miter: less than the full corner, more than a bevel.
    const std::vector<SPOINT> corner{{40, 40}, {200, 40}, {200, 200}};
    double cut = strokeArea(corner, style(Stroker::joinMiter, Stroker::capNone), 40, 256);
    EXPECT_LT(cut, 799.0);
    EXPECT_GT(cut, 788.0);
}

TEST(StrokerTest, RoundCapIsAtMostFourQuadraticPieces)
{
    RColor fill;
    Outline outline;
    Stroker stroker(outline.builder, 1, style(Stroker::joinRound, Stroker::capNone) & ~(3 << Stroker::endCapShift), 768);
    stroker.begin(40, &fill);
    stroker.addSegment(line({0, 0}, {100, 0}));
    stroker.end();
    // The arc of a cap across a horizontal line falls monotonically: one edge per piece.
    EXPECT_GT(outline.count(true), 0);
    EXPECT_LE(outline.count(true), 4);
}

TEST(StrokerTest, HintingAtScaleEightSnapsToTheGrid)
{
    RColor fill;
    Outline outline;
    Stroker stroker(outline.builder, 8, style(Stroker::joinRound, Stroker::capNone, Stroker::pixelHinting), 768);
    stroker.begin(16, &fill);
    stroker.addSegment(line({3, 3}, {50, 3}));
    stroker.end();
    // (v + 4) AND NOT 7: the centre line moves to y 0 and x 0..48, the sides to y -8 and 8.
    Bounds b = edgeBounds(outline);
    EXPECT_EQ(b.ymin, -8);
    EXPECT_EQ(b.ymax, 8);
    EXPECT_EQ(b.xmin, 0);
    EXPECT_EQ(b.xmax, 48);
}

TEST(StrokerTest, DegenerateSegmentsDrawNothingAndClosedPathsAreJoined)
{
    RColor fill;
    Outline outline;
    Stroker stroker(outline.builder, 1, style(Stroker::joinMiter, Stroker::capSquare), 768);
    stroker.begin(10, &fill);
    stroker.addSegment(line({5, 5}, {5, 5}));
    stroker.end();
    EXPECT_EQ(outline.count(), 0);

    const std::vector<SPOINT> square{{20, 20}, {120, 20}, {120, 120}, {20, 120}, {20, 20}};
    double joined = strokeArea(square, style(Stroker::joinMiter, Stroker::capSquare), 8);
    double capped = strokeArea(square, style(Stroker::joinMiter, Stroker::capSquare, Stroker::noClose), 8);
    // Joined: an outline 8 wide around a 100 square, all four corners mitered.
    EXPECT_NEAR(joined, (108.0 * 108 - 92.0 * 92) / 16, 2.0);
    EXPECT_GT(capped, joined - 1) << "square caps also cover the first corner";
}

TEST(StrokerTest, NativeModesPassTheCentreLine)
{
    RColor solid;
    RColor gradient;
    gradient.kind = RColor::kindGradient;
    const uint16_t styled = style(Stroker::joinBevel, Stroker::capSquare);
    enum Expect { outlined, centreLine, nativeLine };
    struct Case {
        const char* name;
        uint8_t nativeLines;
        uint8_t nativeStrokes;
        uint16_t style;
        RColor* fill;
        Expect expect;
    };
    const Case cases[] = {
        {"native lines take every stroke", 1, 0, styled, &gradient, nativeLine},
        {"native strokes take plain solid strokes", 0, 1, 0, &solid, centreLine},
        {"native strokes outline styled strokes", 0, 1, styled, &solid, outlined},
        {"native strokes outline gradient strokes", 0, 1, 0, &gradient, outlined},
        {"neither flag outlines", 0, 0, 0, &solid, outlined},
    };
    for (const Case& c : cases) {
        display::DisplayList list(nullptr);
        list.nativeLines = c.nativeLines;
        list.nativeStrokes = c.nativeStrokes;
        REdge* head = nullptr;
        display::EdgeBuilder builder(nullptr, &list, &head);
        Stroker stroker(builder, 4, c.style, 768);
        stroker.begin(0, c.fill);
        EXPECT_EQ(stroker.width(), 4) << c.name;
        // Drawn upwards, then a closed triangle: no caps, joins or closing edges in native mode.
        stroker.addSegment(line({100, 300}, {20, 40}));
        stroker.addSegment(line({20, 40}, {180, 40}));
        stroker.addSegment(line({180, 40}, {100, 300}));
        stroker.end();
        std::vector<REdge> edges;
        for (const REdge* e = head; e; e = e->next)
            edges.insert(edges.begin(), *e);
        REdge::deleteList(head);
        if (c.expect == outlined) {
            EXPECT_GT(edges.size(), 3u) << c.name;
            continue;
        }
        // Native lines keep every segment as drawn; a centre line alone becomes ordinary edges of the
        // stroke's fill, oriented top-down, the level side left out.
        ASSERT_EQ(edges.size(), c.expect == nativeLine ? 3u : 2u) << c.name;
        EXPECT_EQ(edges[0].y0, c.expect == nativeLine ? 300 : 40) << c.name;
        EXPECT_EQ(edges[0].dir, c.expect == nativeLine ? 1 : -1) << c.name;
        EXPECT_EQ(edges[0].fill1, c.fill) << c.name;
    }
}

} // namespace
} // namespace render
