#include "RasterFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace render {
namespace {

using testing::Scene;
using testing::polygonEdges;

struct CoverageEdge {
    int32_t x0, y0, cx, cy, x1, y1;
    bool isLine;
};

struct CoverageReference {
    const char* name;
    bool nonZero;
    int32_t edgeCount;
    CoverageEdge edges[5];
    // Covered samples of each pixel, row by row, at f = 1, 2, 4, 8, 16.
    int32_t counts[5][64];
};

const CoverageReference coverageReference[] = {
#include "CoverageReference.inc"
};

// The reference's edges in sub-pixel units at factor f, stored top-down.
std::vector<REdge> referenceEdges(const CoverageReference& c, int32_t f, RColor* fill)
{
    const uint8_t rule = c.nonZero ? ruleNonZero : ruleEvenOdd;
    std::vector<REdge> edges;
    for (int32_t i = 0; i < c.edgeCount; ++i) {
        const CoverageEdge& e = c.edges[i];
        if (e.y0 == e.y1)
            continue;
        edges.push_back(REdge::line(e.x0 * f, e.y0 * f, e.x1 * f, e.y1 * f, fill, rule, 1));
        if (!e.isLine) {
            edges.back().isLine = 0;
            edges.back().cx = e.cx * f;
            edges.back().cy = e.cy * f;
        }
    }
    for (std::size_t i = 0; i + 1 < edges.size(); ++i)
        edges[i].next = &edges[i + 1];
    return edges;
}

TEST(ScanConversionTest, AlphaEqualsCoveredSampleCountAtEveryFactor)
{
    for (const CoverageReference& c : coverageReference) {
        const bool straight = std::all_of(c.edges, c.edges + c.edgeCount, [](const CoverageEdge& e) { return e.isLine; });
        int32_t level = 0;
        for (int32_t f : {1, 2, 4, 8, 16}) {
            Scene scene(FormatAlpha32, 8, 8, f);
            RColor& fill = scene.solid(255, 255, 255, 255);
            auto edges = referenceEdges(c, f, &fill);
            scene.add(edges, fill);
            scene.paint();
            const int32_t shift = 2 * std::ilogb(f);
            for (int32_t y = 0; y < 8; ++y) {
                for (int32_t x = 0; x < 8; ++x) {
                    const int32_t samples = c.counts[level][y * 8 + x];
                    const int32_t expected = f == 1 ? (samples ? 255 : 0) : (samples * 255) >> shift;
                    // Curves are stepped, not solved: on each sub-row the crossing may land one
                    // sample off, f samples a pixel at most.
                    const int32_t step = f == 1 ? 255 : ((f * 255) >> shift) + 1;
                    const int32_t alpha = int32_t(scene.alphaAt(x, y));
                    if (straight)
                        EXPECT_EQ(alpha, expected) << c.name << " f=" << f << " at " << x << "," << y;
                    else
                        EXPECT_LE(std::abs(alpha - expected), step) << c.name << " f=" << f << " at " << x << "," << y;
                }
            }
            ++level;
        }
    }
}

TEST(ScanConversionTest, HalfCoveredOpaquePixelGets127)
{
    Scene scene(FormatAlpha32, 4, 1, 4);
    RColor& fill = scene.solid(0, 0, 255, 255);
    auto edges = polygonEdges({{2, 0}, {8, 0}, {8, 4}, {2, 4}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    EXPECT_EQ(scene.surface.pixel(0, 0), 0x7f00007fu);
    EXPECT_EQ(scene.surface.pixel(1, 0), 0xff0000ffu);
    EXPECT_EQ(scene.surface.pixel(2, 0), 0u);
}

TEST(ScanConversionTest, RunFromThreeToThirteenSplitsIntoPartialAndWholePixels)
{
    Scene scene(FormatAlpha32, 5, 1, 4);
    RColor& fill = scene.solid(255, 255, 255, 255);
    auto edges = polygonEdges({{3, 0}, {13, 0}, {13, 4}, {3, 4}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    // One of four columns of pixel 0 and of pixel 3: 4 samples of 16.
    EXPECT_EQ(scene.alphaAt(0, 0), (4u * 255) >> 4);
    EXPECT_EQ(scene.alphaAt(1, 0), 255u);
    EXPECT_EQ(scene.alphaAt(2, 0), 255u);
    EXPECT_EQ(scene.alphaAt(3, 0), (4u * 255) >> 4);
    EXPECT_EQ(scene.alphaAt(4, 0), 0u);
}

TEST(ScanConversionTest, ATranslucentFillAloneLiesOverWhatTheTargetHolds)
{
    // Whole pixels of half-transparent red over a transparent pixel and an opaque green one: the first
    // keeps the fill's alpha, the second shows the green through.
    Scene scene(FormatAlpha32, 2, 1, 4);
    scene.surface.setPixel(1, 0, 0xff00ff00u);
    RColor& fill = scene.solid(255, 0, 0, 128);
    auto edges = polygonEdges({{0, 0}, {8, 0}, {8, 4}, {0, 4}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    EXPECT_EQ(scene.surface.pixel(0, 0), 0x80800000u);
    EXPECT_EQ(scene.surface.pixel(1, 0), 0xff807f00u);
}

TEST(ScanConversionTest, APartlyCoveredPixelAveragesTheColourOfEverySample)
{
    // Opaque blue under two steps whose edges cross pixels at different sub-rows: half-transparent red
    // in the upper pixel row, opaque green in the lower one. Each pixel is the mean of its 16 samples,
    // red composited over blue where it covers them.
    Scene scene(FormatAlpha32, 3, 2, 4);
    RColor& blue = scene.solid(0, 0, 255, 255);
    RColor& red = scene.solid(255, 0, 0, 128);
    RColor& green = scene.solid(0, 255, 0, 255);
    auto under = polygonEdges({{0, 0}, {12, 0}, {12, 8}, {0, 8}}, &blue, ruleEvenOdd);
    auto upper = polygonEdges({{2, 1}, {6, 1}, {6, 0}, {10, 0}, {10, 4}, {2, 4}}, &red, ruleEvenOdd);
    auto lower = polygonEdges({{2, 5}, {6, 5}, {6, 4}, {10, 4}, {10, 8}, {2, 8}}, &green, ruleEvenOdd);
    scene.add(under, blue);
    scene.add(upper, red);
    scene.add(lower, green);
    scene.paint();

    auto inStep = [](int32_t x, int32_t y) { return (y >= 1 && x >= 2 && x < 10) || (y == 0 && x >= 6 && x < 10); };
    const LanePixel b = blue.colour, r = red.colour, g = green.colour;
    const uint32_t k = 256 - r.a;
    const LanePixel redOverBlue{uint16_t(r.b + ((b.b * k) >> 8)), uint16_t(r.g + ((b.g * k) >> 8)),
                                uint16_t(r.r + ((b.r * k) >> 8)), uint16_t(r.a + ((b.a * k) >> 8))};
    for (int32_t py = 0; py < 2; ++py) {
        for (int32_t px = 0; px < 3; ++px) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int32_t sy = 4 * py; sy < 4 * py + 4; ++sy) {
                for (int32_t sx = 4 * px; sx < 4 * px + 4; ++sx) {
                    const LanePixel c = !inStep(sx, sy % 4) ? b : py == 0 ? redOverBlue : g;
                    sum[0] += c.b;
                    sum[1] += c.g;
                    sum[2] += c.r;
                    sum[3] += c.a;
                }
            }
            const LanePixel expected{uint16_t(sum[0] >> 4), uint16_t(sum[1] >> 4), uint16_t(sum[2] >> 4), uint16_t(sum[3] >> 4)};
            EXPECT_EQ(scene.surface.pixel(px, py), expected.packed()) << px << "," << py;
        }
    }
}

TEST(ScanConversionTest, OverlappingTranslucentRectanglesAverageTheirSamplesAtEveryFactor)
{
    // Rectangles at sixteenths of a pixel over an opaque ground, some reaching past the target's left
    // and right sides or lying wholly beyond it, one a single sub-row tall at f = 16: the sub-rows of
    // a pixel row end their stacks at different x, some pixels hold several stretches, and each pixel
    // must be the mean of its samples, composited from the ground up in the order of the rectangles.
    struct Rect {
        int32_t x0, x1, y0, y1;
        int32_t r, g, b, a;
    };
    const Rect rects[] = {
        {0, 80, 0, 48, 0, 0, 255, 255},   // the ground, the whole target
        {-20, 37, 5, 29, 255, 0, 0, 128}, // past the left side
        {41, 47, 0, 48, 255, 255, 0, 255},
        {30, 90, 11, 40, 0, 255, 0, 96},  // past the right side
        {9, 61, 22, 23, 40, 80, 160, 200},
        {-30, -10, 8, 20, 255, 0, 255, 100}, // wholly left of the target, over the one past its left side
    };
    for (int32_t f : {2, 4, 8, 16}) {
        Scene scene(FormatAlpha32, 5, 3, f);
        std::vector<std::vector<REdge>> edgeLists;
        std::vector<RColor*> fills;
        auto sub = [f](int32_t sixteenths) { return sixteenths * f / 16; };
        for (const Rect& r : rects) {
            RColor& fill = scene.solid(r.r, r.g, r.b, r.a);
            fills.push_back(&fill);
            edgeLists.push_back(polygonEdges({{sub(r.x0), sub(r.y0)}, {sub(r.x1), sub(r.y0)}, {sub(r.x1), sub(r.y1)}, {sub(r.x0), sub(r.y1)}},
                                             &fill, ruleEvenOdd));
            scene.add(edgeLists.back(), fill);
        }
        scene.paint();
        const int32_t shift = 2 * int32_t(std::log2(f));
        for (int32_t py = 0; py < 3; ++py) {
            for (int32_t px = 0; px < 5; ++px) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (int32_t sy = f * py; sy < f * (py + 1); ++sy) {
                    for (int32_t sx = f * px; sx < f * (px + 1); ++sx) {
                        LanePixel c{};
                        for (std::size_t i = 0; i < std::size(rects); ++i) {
                            const Rect& r = rects[i];
                            if (sx < sub(r.x0) || sx >= sub(r.x1) || sy < sub(r.y0) || sy >= sub(r.y1))
                                continue;
                            const LanePixel t = fills[i]->colour;
                            const uint32_t k = 256 - t.a;
                            c = {uint16_t(t.b + ((c.b * k) >> 8)), uint16_t(t.g + ((c.g * k) >> 8)), uint16_t(t.r + ((c.r * k) >> 8)),
                                 uint16_t(t.a + ((c.a * k) >> 8))};
                        }
                        sum[0] += c.b;
                        sum[1] += c.g;
                        sum[2] += c.r;
                        sum[3] += c.a;
                    }
                }
                const LanePixel expected{uint16_t(sum[0] >> shift), uint16_t(sum[1] >> shift), uint16_t(sum[2] >> shift),
                                         uint16_t(sum[3] >> shift)};
                EXPECT_EQ(scene.surface.pixel(px, py), expected.packed()) << "f=" << f << " at " << px << "," << py;
            }
        }
    }
}

TEST(ScanConversionTest, TranslucentFillsBeyondTheStackLimitKeepTheLowestReached)
{
    // An opaque red square under 25 faint blue ones with content version 8: only 24 stack slots, the
    // last holding the lowest fill reached, so the red one still shows through.
    RasterServices services;
    services.contentVersion = 8;
    Scene scene(FormatAlpha32, 1, 1, 1, services);
    std::vector<std::vector<REdge>> edgeLists;
    for (int i = 0; i < 26; ++i) {
        int32_t red = i == 0 ? 255 : 0;
        RColor& fill = i == 0 ? scene.solid(red, 0, 0, 255) : scene.solid(0, 0, 255, 8);
        edgeLists.push_back(polygonEdges({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, &fill, ruleEvenOdd));
        scene.add(edgeLists.back(), fill);
    }
    scene.paint();
    uint32_t red = (scene.surface.pixel(0, 0) >> 16) & 0xff;
    EXPECT_GT(red, 0u) << "the bottom-most (red) fill is still composited";
}

TEST(ScanConversionTest, HostileGeometryPaintsWithoutCrashing)
{
    Scene scene(FormatAlpha32, 16, 16, 4);
    RColor& fill = scene.solid(10, 20, 30, 255);
    std::vector<REdge> edges;
    edges.push_back(REdge::line(-2000000000, -2000000000, 2000000000, 2000000000, &fill, ruleNonZero, 1));
    edges.push_back(REdge::line(2000000000, -2000000000, -2000000000, 2000000000, &fill, ruleNonZero, -1));
    REdge tall;
    tall.fill1 = &fill;
    tall.x0 = 0;
    tall.y0 = -100000000;
    tall.cx = 2000000000;
    tall.cy = 0;
    tall.x1 = 10;
    tall.y1 = 100000000;
    tall.isLine = 0;
    tall.rule = ruleEvenOdd;
    edges.push_back(tall);
    REdge backwards = REdge::line(5, 5, 30, 60, &fill, ruleEvenOdd, 1);
    std::swap(backwards.y0, backwards.y1);
    edges.push_back(backwards);
    for (int i = 0; i < 3000; ++i)
        edges.push_back(REdge::line(i % 64, 0, (i * 7) % 64, 64, &fill, ruleEvenOdd, 1));
    for (std::size_t i = 0; i + 1 < edges.size(); ++i)
        edges[i].next = &edges[i + 1];
    scene.add(edges, fill);
    REdge orphan = REdge::line(0, 0, 4, 4, nullptr, ruleEvenOdd, 1);
    scene.context.insertEdges(&orphan, false);
    scene.paint();
    EXPECT_EQ(scene.context.badContentReports(), 1);
}

TEST(ScanConversionTest, PixelAlignedShapesPaintExactColours)
{
    for (int32_t f : {2, 4, 8}) {
        Scene scene(FormatAlpha32, 6, 6, f);
        scene.context.setBackground(0xffffff, false, nullptr, 0);
        RColor& fill = scene.solid(255, 0, 0, 128);
        auto edges = polygonEdges({{f, f}, {4 * f, f}, {4 * f, 5 * f}, {f, 5 * f}}, &fill, ruleEvenOdd);
        scene.add(edges, fill);
        // A diagonal edge further down makes the rows below it supersampled again.
        RColor& other = scene.solid(0, 0, 255, 255);
        auto diagonal = polygonEdges({{0, 5 * f}, {6 * f, 5 * f + 1}, {0, 6 * f}}, &other, ruleEvenOdd);
        scene.add(diagonal, other);
        scene.context.finishPass();
        uint32_t expected = overPixel(fill.colour, {255, 255, 255, 255}).packed();
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(scene.surface.pixel(x, y), (x >= 1 && x < 4 && y >= 1) ? expected : 0xffffffffu)
                    << "f=" << f << " at " << x << "," << y;
        EXPECT_NE(scene.surface.pixel(1, 5), 0xffffffffu);
    }
}

TEST(ScanConversionTest, EmptyPassLeavesTargetUntouched)
{
    Scene scene(FormatAlpha32, 2, 2, 4);
    scene.surface.fill(0x12345678);
    scene.paint();
    scene.context.finishPass();
    EXPECT_EQ(scene.surface.pixel(1, 1), 0x12345678u);
}

} // namespace
} // namespace render
