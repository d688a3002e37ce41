#include "codecs/JobPool.h"
#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/GradientFill.h"
#include "BitmapCores.h"

#include "RasterFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace render {
namespace {

using testing::polygonEdges;

// Grants a fixed number of threads and records the bands it is handed; jobs run when waited for.
class RecordingJobPool final : public codecs::JobPool {
 public:
    explicit RecordingJobPool(int granted) : granted_(granted) {}
    int reserveThreads(int n, int* threads, bool) override
    {
        int count = std::min(n, granted_);
        for (int i = 0; threads && i < count; ++i)
            threads[i] = i;
        return count;
    }
    void startJob(int thread, JobBody body, void* data) override
    {
        pending_[thread] = {body, data};
        auto* job = static_cast<RasterContext*>(data);
        bands.push_back({job->bandStart, job->bandEnd});
    }
    void waitDone(int thread) override { pending_[thread].body(pending_[thread].data); }

    std::vector<std::pair<int32_t, int32_t>> bands;

 private:
    struct Job {
        JobBody body;
        void* data;
    };
    int granted_;
    Job pending_[15] = {};
};

TEST(RasterContextTest, BandsSplitRowsEvenlyAndTheCallerTakesTheRest)
{
    RecordingJobPool pool(3);
    RasterServices services;
    services.jobPool = &pool;
    services.processorCount = 4;
    services.useWorkerThreads = true;
    testing::Scene scene(FormatAlpha32, 100, 1100, 4, services);
    RColor& fill = scene.solid(0, 0, 255, 255);
    auto edges = polygonEdges({{0, 0}, {400, 0}, {400, 4000}, {0, 4000}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    ASSERT_EQ(pool.bands.size(), 3u);
    EXPECT_EQ(pool.bands[0], std::make_pair(0, 1000));
    EXPECT_EQ(pool.bands[1], std::make_pair(1000, 2000));
    EXPECT_EQ(pool.bands[2], std::make_pair(2000, 3000));
    EXPECT_EQ(scene.surface.pixel(50, 999), 0xff0000ffu);
    EXPECT_EQ(scene.surface.pixel(50, 1000), 0u);
}

// A scene of overlapping solid, translucent, curved, gradient and bitmap fills.
std::vector<uint8_t> paintScene(int threads, int32_t factor)
{
    const testing::ThreadedServices threaded(threads);
    testing::Scene scene(FormatAlpha32, 200, 150, factor, threaded.services);
    scene.context.quality = 1;
    scene.context.setBackground(0x336699, false, nullptr, 0);
    std::vector<std::vector<REdge>> lists;
    for (int i = 0; i < 12; ++i) {
        RColor& fill = scene.solid(20 * i, 255 - 20 * i, 90, i % 3 == 0 ? 140 : 255);
        int32_t x = (i * 37) % 150 * factor;
        int32_t y = (i * 53) % 110 * factor;
        lists.push_back(polygonEdges({{x, y}, {x + 60 * factor, y + 10 * factor}, {x + 20 * factor, y + 45 * factor}},
                                     &fill, i % 2 ? ruleNonZero : ruleEvenOdd));
        scene.add(lists.back(), fill);
    }
    RColor& curveFill = scene.solid(250, 250, 0, 200);
    std::vector<REdge> curve(2);
    curve[0] = REdge::line(10 * factor, 20 * factor, 10 * factor, 140 * factor, &curveFill, ruleEvenOdd, 1);
    curve[1].fill1 = &curveFill;
    curve[1].x0 = 10 * factor;
    curve[1].y0 = 20 * factor;
    curve[1].cx = 190 * factor;
    curve[1].cy = 80 * factor;
    curve[1].x1 = 10 * factor;
    curve[1].y1 = 140 * factor;
    curve[1].isLine = 0;
    curve[0].next = &curve[1];
    scene.add(curve, curveFill);
    GradientStops stops;
    stops.count = 2;
    stops.ratios[1] = 255;
    stops.colours[0] = 0xc0ff0000;
    stops.colours[1] = 0xff00ff00;
    RColor gradient;
    setGradientFill(gradient, nullptr, false, spreadReflect, 0, display::MATRIX(), stops);
    static_cast<GradientData*>(gradient.data)->inverse.a = 0x4000000;
    static_cast<GradientData*>(gradient.data)->inverse.d = 0x4000000;
    static_cast<GradientData*>(gradient.data)->inverse.tx = -0x800000;
    buildCache(gradient, &scene.context);
    auto gradientEdges = polygonEdges({{0, 0}, {120 * factor, 0}, {120 * factor, 70 * factor}, {0, 70 * factor}},
                                      &gradient, ruleEvenOdd);
    scene.add(gradientEdges, gradient);
    auto core = testing::makeCore(SBitmapCore::Premultiplied32, 5, 5, true);
    SBitmapCore& bitmap = *core;
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            testing::setCorePixel(bitmap, x, y, (x + y) % 2 ? 0x80800000u : 0xff00ffffu);
    RColor bitmapFill;
    setBitmapFill(bitmapFill, nullptr, &bitmap, display::MATRIX(), false, true);
    static_cast<BitmapFillData*>(bitmapFill.data)->inverse.a = 0x6000;
    static_cast<BitmapFillData*>(bitmapFill.data)->inverse.b = 0x1000;
    static_cast<BitmapFillData*>(bitmapFill.data)->inverse.d = 0x7000;
    buildCache(bitmapFill, &scene.context);
    auto bitmapEdges = polygonEdges({{80 * factor, 40 * factor}, {190 * factor, 60 * factor}, {100 * factor, 145 * factor}},
                                    &bitmapFill, ruleEvenOdd);
    scene.add(bitmapEdges, bitmapFill);
    scene.context.finishPass();
    std::vector<uint8_t> bytes(scene.surface.pixels(), scene.surface.pixels() + scene.surface.rowBytes() * 150);
    releaseCache(gradient);
    releaseCache(bitmapFill);
    return bytes;
}

TEST(RasterContextTest, OneAndManyThreadsPaintEqualBytes)
{
    for (int32_t factor : {1, 4, 16}) {
        std::vector<uint8_t> single = paintScene(1, factor);
        std::vector<uint8_t> banded = paintScene(4, factor);
        EXPECT_EQ(single, banded) << "factor " << factor;
    }
}

TEST(RasterContextTest, ClearBackgroundMakesTheClipTransparentFirst)
{
    testing::Scene scene(FormatAlpha32, 3, 3, 2);
    scene.surface.fill(0xffffffff);
    scene.context.setBackground(0, true, nullptr, 0);
    RColor& fill = scene.solid(255, 0, 0, 128);
    auto edges = polygonEdges({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.context.finishPass();
    EXPECT_EQ(scene.surface.pixel(0, 0), 0x80800000u);
    EXPECT_EQ(scene.surface.pixel(2, 2), 0u);
}

TEST(RasterContextTest, ClipRectsKeepThree)
{
    testing::Scene scene(FormatAlpha32, 8, 8, 4);
    display::SRECT rects[5] = {{0, 4, 0, 4}, {8, 12, 8, 12}, {16, 20, 16, 20}, {24, 28, 24, 28}, {28, 32, 28, 32}};
    scene.context.setClipRects(rects, 5);
    EXPECT_EQ(scene.context.clipCount, 3);
    EXPECT_EQ(scene.context.clipRects[2].xmax, 20);
    EXPECT_TRUE(scene.context.clipIntersects({17, 18, 17, 18}));
    EXPECT_FALSE(scene.context.clipIntersects({25, 26, 25, 26}));
    display::SRECT unchanged{5, 9, 7, 13};
    RasterContext::unscaleRect(unchanged, 3);
    EXPECT_EQ(unchanged, (display::SRECT{5, 9, 7, 13}));
}

TEST(RasterContextTest, ClearFirstClearsASixteenBitTarget)
{
    testing::Scene scene(FormatX555, 4, 2, 1);
    scene.surface.fill(0x7fff);
    scene.context.clearFirst = 1;
    scene.context.finishPass();
    EXPECT_EQ(scene.surface.pixel(3, 1), 0u);
}

TEST(RasterContextTest, MoreThanSixteenBitmapRectsAllPaint)
{
    testing::Scene scene(FormatAlpha32, 20, 1, 2);
    auto core = testing::makeCore(SBitmapCore::Premultiplied32, 1, 1, false);
    SBitmapCore& bitmap = *core;
    testing::setCorePixel(bitmap, 0, 0, 0xff00ff00);
    std::vector<display::SRECT> pairs;
    std::vector<SBitmapCore*> bitmaps;
    for (int32_t i = 0; i < 20; ++i) {
        pairs.push_back({i, i + 1, 0, 1});
        pairs.push_back({0, 1, 0, 1});
        bitmaps.push_back(i % 2 ? &bitmap : nullptr);
    }
    scene.context.drawBitmapRects(pairs.data(), bitmaps.data(), 20, false);
    scene.paint();
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(scene.surface.pixel(i, 0), i % 2 ? 0xff00ff00u : 0xff000000u) << i;
    scene.context.releaseRects();
}

TEST(RasterContextTest, FloatEdgesRoundEachRowFromTheStartPoint)
{
    RasterServices services;
    services.contentVersion = 13;
    testing::Scene floatScene(FormatAlpha32, 8, 8, 1, services);
    testing::Scene fixedScene(FormatAlpha32, 8, 8, 1);
    for (testing::Scene* scene : {&floatScene, &fixedScene}) {
        RColor& fill = scene->solid(255, 255, 255, 255);
        auto edges = polygonEdges({{0, 0}, {7, 0}, {0, 7}}, &fill, ruleEvenOdd);
        scene->add(edges, fill);
        scene->paint();
    }
    for (int32_t y = 0; y < 7; ++y) {
        int32_t edgeX = int32_t(std::lrint(7.0f - float(y)));
        EXPECT_EQ(floatScene.alphaAt(edgeX - 1, y), 255u) << y;
        EXPECT_EQ(floatScene.alphaAt(edgeX, y), 0u) << y;
    }
}

} // namespace
} // namespace render
