#include "ObservedRasterizer.h"
#include "tests/display/render/ShapeBytes.h"

#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/SObject.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/ShapeParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace displaytest {
namespace {

using namespace display;

std::vector<REdge> edgesOf(const REdge* head)
{
    std::vector<REdge> out;
    for (; head; head = head->next)
        out.insert(out.begin(), *head);
    return out;
}

struct Built {
    REdge* head = nullptr;
    RColor fill;
    EdgeBuilder builder {nullptr, nullptr, &head};

    explicit Built(int32_t version = 30)
    {
        builder.version = version;
        builder.fill0 = &fill;
    }
    ~Built() { REdge::deleteList(head); }
    std::vector<REdge> add(const CurveSegment& s)
    {
        builder.addCurve(s);
        return edgesOf(head);
    }
};

CurveSegment curve(SPOINT a, SPOINT c, SPOINT b)
{
    CurveSegment s;
    s.setCurve(a, c, b);
    return s;
}

CurveSegment line(SPOINT a, SPOINT b)
{
    CurveSegment s;
    s.setLine(a, b);
    return s;
}

TEST(EdgeBuilder, ControlJustOutsideIsMovedFurtherIsSplitAtTheTurn)
{
    Built near;
    const auto moved = near.add(curve({0, 10}, {20, 9}, {40, 100}));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].cy, 10);

    Built far;
    const auto split = far.add(curve({0, 10}, {20, 7}, {40, 12}));
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].dir, -1) << "the short rise to the turn runs upward";
    EXPECT_EQ(split[1].dir, 1);
    for (const REdge& e : split) {
        EXPECT_LE(e.y0, e.cy);
        EXPECT_LE(e.cy, e.y1);
    }
}

TEST(EdgeBuilder, OrientationDirectionAndRules)
{
    Built b;
    b.builder.fillRule = ruleNonZero;
    const auto edges = b.add(line({5, 100}, {9, 20}));
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].y0, 20);
    EXPECT_EQ(edges[0].x0, 9);
    EXPECT_EQ(edges[0].y1, 100);
    EXPECT_EQ(edges[0].dir, -1);
    EXPECT_TRUE(edges[0].isLine);
    EXPECT_EQ(edges[0].rule, ruleNonZero);
    EXPECT_EQ(edges[0].fill1, &b.fill);
    EXPECT_TRUE(b.add(line({0, 50}, {500, 50})).size() == 1u) << "a horizontal line adds nothing";
}

TEST(EdgeBuilder, SplitsByContentVersion)
{
    struct Case {
        int32_t version;
        CurveSegment segment;
        size_t edges;
    };
    const Case cases[] = {
        {12, line({0, -20000}, {10, 20000}), 2},
        {13, line({0, -20000}, {10, 20000}), 1},
        {7, curve({0, 0}, {300, 100}, {600, 200}), 1},
        {8, curve({0, 0}, {300, 100}, {600, 200}), 4},
        {13, curve({0, 0}, {10, 250}, {0, 600}), 4},
    };
    for (const Case& c : cases) {
        Built b(c.version);
        EXPECT_EQ(b.add(c.segment).size(), c.edges) << c.version;
    }
}

TEST(EdgeBuilder, OldContentPinsOrDropsEdgesOutsideSixteenBits)
{
    Built b(10);
    EXPECT_TRUE(b.add(line({0, -40000}, {10, -39000})).empty()) << "wholly above";
    const auto pinned = b.add(line({40000, 0}, {40010, 200}));
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(pinned[0].x0, 32639);
    EXPECT_EQ(pinned[0].x1, 32639);
    EXPECT_EQ(pinned[0].y1, 200);
}

TEST(EdgeBuilder, CaptureModeKeepsSegmentsAsDrawn)
{
    DisplayList list(nullptr);
    list.graphicsCapture = true;
    REdge* head = nullptr;
    EdgeBuilder builder(nullptr, &list, &head);
    builder.addCurve(curve({0, 500}, {20, -300}, {40, 0}));
    builder.addCurve(line({0, 9}, {90, 9}));
    const auto edges = edgesOf(head);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].y0, 500);
    EXPECT_EQ(edges[0].cy, -300);
    EXPECT_EQ(edges[0].dir, 1);
    REdge::deleteList(head);
}

TEST(EdgeBuilder, BoundsFlagsCollectPaintExtents)
{
    Built b;
    b.fill.kind = RColor::kindGradient;
    b.builder.boundsFlags = EdgeBuilder::BoundsOnly | EdgeBuilder::PaintBoundsSecond;
    EXPECT_TRUE(b.add(curve({0, 0}, {50, 100}, {100, 0})).empty());
    EXPECT_EQ(b.fill.bounds[1], (SRECT {0, 100, 0, 50}));
    EXPECT_TRUE(b.fill.bounds[0].isEmpty());
}

// A square of fill 1 with a line style, in a DefineShape-style record stream.
std::vector<uint8_t> squareShape()
{
    ShapeBytes b;
    b.u8(1).u8(0).rgb(255, 0, 0).u8(1).u16(20).rgb(0, 0, 0).styleBits(1, 1);
    b.bits(0, 1).bits(ShapeParser::MoveTo | ShapeParser::FillStyle1 | ShapeParser::LineStyleChange, 5).bits(16, 5).bits(0, 16).bits(0, 16);
    b.bits(1, 1).bits(1, 1);
    b.line(1000, 0).line(0, 1000).line(-1000, 0).line(0, -1000).end();
    return b.bytes();
}

TEST(ShapeEdges, FillsRulesAndClipLayers)
{
    const auto bytes = squareShape();
    for (const uint16_t clipDepth : {0, 4}) {
        SObject object;
        if (clipDepth)
            object.setClipDepth(clipDepth);
        ShapeParser parser(nullptr, nullptr, bytes.data(), 0, int32_t(bytes.size()), MATRIX());
        object.buildShapeEdges(parser, true, false);
        EXPECT_FALSE(parser.error());
        const auto edges = edgesOf(object.edges);
        ASSERT_EQ(edges.size(), 2u) << "the two horizontal sides add nothing";
        for (const REdge& e : edges) {
            ASSERT_NE(e.fill1, nullptr);
            EXPECT_EQ(e.fill1->kind, clipDepth ? RColor::kindClip : RColor::kindSolid);
            EXPECT_EQ(e.fill2, nullptr);
            EXPECT_EQ(e.rule, ruleEvenOdd);
        }
        EXPECT_EQ(edges[0].dir, 1);
        EXPECT_EQ(edges[1].dir, -1);
    }
}

TEST(ShapeEdges, LineStylesDriveOneStrokeUnlessMasking)
{
    const auto bytes = squareShape();
    for (const bool maskMode : {false, true}) {
        ObservedRasterizer rasterizer;
        SObject object;
        ShapeParser parser(nullptr, nullptr, bytes.data(), 0, int32_t(bytes.size()), MATRIX());
        parser.rasterizer = &rasterizer;
        object.buildShapeEdges(parser, true, maskMode);
        if (maskMode) {
            EXPECT_TRUE(rasterizer.strokes.empty());
            continue;
        }
        ASSERT_EQ(rasterizer.strokes.size(), 1u);
        const RecordedStroke& stroke = *rasterizer.strokes[0];
        EXPECT_EQ(stroke.segments.size(), 4u) << "horizontal sides are stroked too";
        EXPECT_EQ(stroke.width, 20);
        EXPECT_EQ(stroke.fill->colorARGB(), 0xFF000000u);
        EXPECT_TRUE(stroke.ended);
        EXPECT_EQ(rasterizer.built.size(), 2u);
    }
}

// A morph from a line and a curve to the same path twice the size.
std::vector<uint8_t> morphShape()
{
    ShapeBytes styles;
    styles.u8(1).u8(0).rgba(255, 0, 0, 255).rgba(0, 0, 255, 255).u8(0);
    ShapeBytes start;
    start.styleBits(1, 0);
    start.bits(0, 1).bits(ShapeParser::MoveTo | ShapeParser::FillStyle0, 5).bits(16, 5).bits(0, 16).bits(0, 16).bits(1, 1);
    start.line(0, 100).curve(50, 50, 50, 50).end();
    ShapeBytes end;
    end.styleBits(0, 0);
    end.moveTo(0, 0).line(0, 201).curve(100, 100, 100, 100).end();
    const auto s = styles.bytes(), a = start.bytes(), e = end.bytes();
    std::vector<uint8_t> out;
    const uint32_t offset = uint32_t(s.size() + a.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(offset >> (8 * i)));
    out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), e.begin(), e.end());
    return out;
}

TEST(ShapeEdges, MorphEndsAtItsStartAndEndShapes)
{
    const auto bytes = morphShape();
    struct Case {
        uint16_t ratio;
        int32_t lineBottom;
        int32_t curveControlX;
        uint16_t red;
    };
    for (const Case c : {Case {0, 100, 50, 255}, Case {65535, 201, 100, 0}}) {
        SObject object;
        object.setRatio(c.ratio);
        ShapeParser parser(nullptr, nullptr, bytes.data(), 0, int32_t(bytes.size()), MATRIX());
        parser.alpha = true;
        object.buildMorphEdges(parser);
        EXPECT_FALSE(parser.error()) << c.ratio;
        const auto edges = edgesOf(object.edges);
        ASSERT_EQ(edges.size(), 2u) << c.ratio;
        EXPECT_NEAR(edges[0].y1, c.lineBottom, 1) << c.ratio;
        EXPECT_NEAR(edges[1].cx, c.curveControlX, 1) << c.ratio;
        EXPECT_NEAR(edges[0].fill1->colour.r, c.red, 1) << c.ratio;
    }
}

} // namespace
} // namespace displaytest
