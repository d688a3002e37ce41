#include "render/soft/raster/RasterPools.h"

#include "RasterFixtures.h"

#include <gtest/gtest.h>

namespace render {
namespace {

TEST(RasterPoolsTest, TempAllocGrowsPastItsFirstTableAndRewinds)
{
    TempAlloc pool;
    // Two such requests never share a 64 KiB block: 1100 of them need more than 1024 table entries.
    for (int i = 0; i < 1100; ++i) {
        auto* p = static_cast<uint8_t*>(pool.alloc(40000));
        ASSERT_NE(p, nullptr) << i;
        p[39999] = uint8_t(i);
    }
    EXPECT_EQ(pool.blockCount(), 1100);
    pool.reset();
    EXPECT_EQ(pool.blockCount(), 1);
    void* large = pool.alloc(200000);
    ASSERT_NE(large, nullptr);
    static_cast<uint8_t*>(large)[199999] = 1;
}

TEST(RasterPoolsTest, BlockPoolRewindsToItsFirstBlock)
{
    RRunAllocator runs(4);
    RRun* first = runs.allocRun();
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(runs.allocRun(), nullptr);
    EXPECT_EQ(runs.blockCount(), 4);
    runs.reset();
    EXPECT_EQ(runs.blockCount(), 1);
    EXPECT_EQ(runs.allocRun(), first);
}

TEST(RasterPoolsTest, TallCurvesPaintLikeTheirHalves)
{
    // A curve 1024 sub-rows tall exceeds the step tables; it must paint as its own halves would.
    auto paint = [](bool split) {
        testing::Scene scene(FormatAlpha32, 64, 256, 4);
        RColor& fill = scene.solid(0, 0, 0, 255);
        std::vector<REdge> edges;
        edges.push_back(REdge::line(0, 0, 0, 1024, &fill, ruleEvenOdd, 1));
        REdge curve;
        curve.fill1 = &fill;
        curve.isLine = 0;
        curve.x0 = 0;
        curve.y0 = 0;
        curve.cx = 400;
        curve.cy = 512;
        curve.x1 = 0;
        curve.y1 = 1024;
        if (!split) {
            edges.push_back(curve);
        } else {
            // de Casteljau halves, twice.
            REdge a = curve, b = curve;
            a.cx = 200, a.cy = 256, a.x1 = 200, a.y1 = 512;
            b.x0 = 200, b.y0 = 512, b.cx = 200, b.cy = 768;
            for (REdge half : {a, b}) {
                REdge q1 = half, q2 = half;
                int32_t ax = (half.x0 + half.cx) >> 1, ay = (half.y0 + half.cy) >> 1;
                int32_t bx = (half.cx + half.x1) >> 1, by = (half.cy + half.y1) >> 1;
                int32_t mx = (ax + bx) >> 1, my = (ay + by) >> 1;
                q1.cx = ax, q1.cy = ay, q1.x1 = mx, q1.y1 = my;
                q2.x0 = mx, q2.y0 = my, q2.cx = bx, q2.cy = by;
                edges.push_back(q1);
                edges.push_back(q2);
            }
        }
        for (std::size_t i = 0; i + 1 < edges.size(); ++i)
            edges[i].next = &edges[i + 1];
        scene.add(edges, fill);
        scene.paint();
        return std::vector<uint8_t>(scene.surface.pixels(), scene.surface.pixels() + scene.surface.rowBytes() * 256);
    };
    std::vector<uint8_t> whole = paint(false);
    EXPECT_EQ(whole, paint(true));
    EXPECT_NE(whole[(128 * 64 + 40) * 4 + 3], 0) << "the bulge reaches x = 50 at mid-height";
}

} // namespace
} // namespace render
