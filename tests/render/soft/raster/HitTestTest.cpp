#include "render/soft/raster/HitTest.h"

#include "RasterFixtures.h"

#include <gtest/gtest.h>

namespace render {
namespace {

using testing::polygonEdges;

TEST(HitTestTest, EdgesAreTopInclusiveAndBottomExclusive)
{
    RColor fill;
    auto edges = polygonEdges({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, &fill, ruleEvenOdd);
    EXPECT_TRUE(hitTestEdges(edges.data(), &fill, {5, 0}));
    EXPECT_FALSE(hitTestEdges(edges.data(), &fill, {5, 10}));
    EXPECT_FALSE(hitTestEdges(edges.data(), &fill, {15, 5}));
    EXPECT_EQ(fill.winding, 0);
}

TEST(HitTestTest, NestedSquaresByRule)
{
    for (uint8_t rule : {ruleEvenOdd, ruleNonZero}) {
        RColor fill;
        auto outer = polygonEdges({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, &fill, rule);
        auto inner = polygonEdges({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, &fill, rule);
        outer.back().next = inner.data();
        EXPECT_EQ(hitTestEdges(outer.data(), &fill, {20, 20}), rule == ruleNonZero);
        EXPECT_TRUE(hitTestEdges(outer.data(), &fill, {5, 20}));
    }
}

TEST(HitTestTest, CurvesAreSplitNearThePoint)
{
    RColor fill;
    std::vector<REdge> edges(2);
    edges[0] = REdge::line(0, 0, 0, 100, &fill, ruleEvenOdd, 1);
    edges[1].fill1 = &fill;
    edges[1].x0 = 0;
    edges[1].y0 = 0;
    edges[1].cx = 100;
    edges[1].cy = 50;
    edges[1].x1 = 0;
    edges[1].y1 = 100;
    edges[1].isLine = 0;
    edges[0].next = &edges[1];
    // The curve reaches x = 50 at its middle.
    EXPECT_TRUE(hitTestEdges(edges.data(), &fill, {45, 50}));
    EXPECT_FALSE(hitTestEdges(edges.data(), &fill, {55, 50}));
}

} // namespace
} // namespace render
