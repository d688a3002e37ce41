#include "render/soft/raster/GradientFill.h"

#include "RasterFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace render {
namespace {

GradientData linearData(uint8_t spread)
{
    GradientData data;
    data.gradType = gradLinear;
    data.gradFlags = spread;
    return data;
}

TEST(GradientFillTest, LinearIndexSpreads)
{
    GradientData pad = linearData(spreadPad);
    EXPECT_EQ(gradientIndex(pad, 0x400000, 0), 256);
    EXPECT_EQ(gradientIndex(pad, -0x400001, 0), 0);
    EXPECT_EQ(gradientIndex(pad, 0, 0), 128);
    EXPECT_EQ(spreadIndex(257, spreadReflect), 254);
    EXPECT_EQ(spreadIndex(257, spreadRepeat), 1);
    EXPECT_EQ(spreadIndex(-1, spreadPad), 0);
}

TEST(GradientFillTest, FocalValueIsANineBitSignedRatio)
{
    GradientStops stops;
    stops.count = 2;
    stops.ratios[1] = 255;
    stops.colours[0] = 0xff000000;
    stops.colours[1] = 0xffffffff;
    RColor fill;
    setGradientFill(fill, nullptr, false, spreadPad, 300, display::MATRIX(), stops);
    auto& data = *static_cast<GradientData*>(fill.data);
    EXPECT_EQ(data.gradType, gradFocal);
    EXPECT_DOUBLE_EQ(data.focalRatio(), -212.0 / 256);
    setGradientFill(fill, nullptr, false, spreadPad, -256, display::MATRIX(), stops);
    EXPECT_DOUBLE_EQ(data.focalRatio(), -0.9765625);
    setGradientFill(fill, nullptr, false, spreadPad, 0, display::MATRIX(), stops);
    EXPECT_EQ(data.gradType, gradRadial);
}

TEST(GradientFillTest, RampEntries)
{
    GradientStops stops;
    stops.count = 3;
    stops.ratios[0] = 0;
    stops.ratios[1] = 100;
    stops.ratios[2] = 100;
    stops.colours[0] = 0x80ff0000;
    stops.colours[1] = 0xff00ff00;
    stops.colours[2] = 0xff0000ff;
    uint32_t ramp[257];
    buildRamp(stops, ramp, 0);
    EXPECT_EQ(ramp[0], 0x80800000u) << "alpha 128 red premultiplies to (129·255) >> 8";
    EXPECT_EQ(ramp[100], 0xff00ff00u) << "equal ratios: the entry at the ratio takes the left colour";
    EXPECT_EQ(ramp[101], 0xff0000ffu);
    EXPECT_EQ(ramp[256], 0xff0000ffu);
}

TEST(GradientFillTest, LinearRampPaintsItsEndColoursAcrossTheSquare)
{
    testing::Scene scene(FormatAlpha32, 16, 1, 4);
    GradientStops stops;
    stops.count = 2;
    stops.ratios[1] = 255;
    stops.colours[0] = 0xffff0000;
    stops.colours[1] = 0xff0000ff;
    RColor fill;
    setGradientFill(fill, nullptr, true, spreadPad, 0, display::MATRIX(), stops);
    // The 16 pixels span the gradient square [-2^22, 2^22]: 2^19 per pixel, so a = 2^27 for the
    // device points (x·256, y·256).
    auto& data = *static_cast<GradientData*>(fill.data);
    data.inverse.a = 0x8000000;
    data.inverse.tx = -0x400000;
    buildCache(fill, &scene.context);
    auto edges = testing::polygonEdges({{0, 0}, {64, 0}, {64, 4}, {0, 4}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    EXPECT_EQ(scene.surface.pixel(0, 0), 0xffff0000u);
    EXPECT_EQ(scene.surface.pixel(15, 0) & 0xff, 0xf0u);
    EXPECT_GT(scene.surface.pixel(8, 0) & 0xff, 0x70u);
    EXPECT_LT(scene.surface.pixel(8, 0) & 0xff, 0x90u);
    releaseCache(fill);
    EXPECT_EQ(scene.context.rampCache().size(), 0u) << "the shared ramp is released with the fill";
}

TEST(GradientFillTest, HighFactorDithersNeighbouringPixels)
{
    testing::Scene scene(FormatAlpha32, 64, 1, 16);
    GradientStops stops;
    stops.count = 2;
    stops.ratios[1] = 255;
    stops.colours[0] = 0xff000000;
    stops.colours[1] = 0xff0000ff;
    RColor fill;
    setGradientFill(fill, nullptr, true, spreadPad, 0, display::MATRIX(), stops);
    auto& data = *static_cast<GradientData*>(fill.data);
    // A slow ramp halfway between two ramp entries: neighbours share a ramp position.
    data.inverse.a = 0x200;
    data.inverse.tx = 0x4000;
    buildCache(fill, &scene.context);
    auto edges = testing::polygonEdges({{0, 0}, {64 * 16, 0}, {64 * 16, 16}, {0, 16}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    bool differ = false;
    for (int x = 1; x < 64; ++x)
        differ |= scene.surface.pixel(x, 0) != scene.surface.pixel(0, 0);
    EXPECT_TRUE(differ);
}

TEST(GradientFillTest, OpaqueRadialRowsWriteEachPixelsRampEntry)
{
    testing::Scene scene(FormatAlpha32, 16, 16, 4);
    GradientStops stops;
    stops.count = 3;
    stops.ratios[1] = 90;
    stops.ratios[2] = 255;
    stops.colours[0] = 0xffff0000;
    stops.colours[1] = 0xff00ff00;
    stops.colours[2] = 0xff0000ff;
    RColor fill;
    setGradientFill(fill, nullptr, false, spreadReflect, 0, display::MATRIX(), stops);
    auto& data = *static_cast<GradientData*>(fill.data);
    // 2^19 per pixel crosses the gradient square in 16 pixels; off-centre so rows are not symmetric.
    data.inverse.a = 0x80000;
    data.inverse.d = 0x80000;
    data.inverse.tx = -0x300000;
    data.inverse.ty = -0x380000;
    buildCache(fill, &scene.context);
    auto edges = testing::polygonEdges({{0, 0}, {64, 0}, {64, 64}, {0, 64}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const display::SPOINT g = data.inverse.transformPoint({x * 256, y * 256});
            ASSERT_EQ(scene.surface.pixel(x, y), data.ramp[gradientIndex(data, g.x, g.y)]) << x << ", " << y;
        }
    }
    releaseCache(fill);
}

TEST(GradientFillTest, RadialIndexIsTheExactRootOfTheCappedSquaredDistance)
{
    GradientData data;
    data.gradType = gradRadial;
    std::vector<int32_t> root(65536);
    for (int32_t r = 0; r < 256; ++r)
        for (int32_t v = r * r; v < (r + 1) * (r + 1); ++v)
            root[std::size_t(v)] = r;
    for (int32_t y = -260; y <= 260; ++y)
        for (int32_t x = -260; x <= 260; ++x) {
            // Fractions below a whole step of 2^14 leave the index alone.
            const int32_t gx = x * 16384 + (x & 7) * 2000, gy = y * 16384 + 16383 * (y & 1);
            ASSERT_EQ(gradientIndex(data, gx, gy), root[std::size_t(std::min(x * x + y * y, 65535))]) << x << ", " << y;
        }
}

TEST(GradientFillTest, PadRadialRowsPaintEachPixelsRampEntry)
{
    // 39 pixels leave three after the last whole block of four. A row's positions are its first pixel's
    // plus whole steps.
    testing::Scene scene(FormatAlpha32, 39, 12, 1);
    GradientStops stops;
    stops.count = 3;
    stops.ratios[1] = 120;
    stops.ratios[2] = 255;
    stops.colours[0] = 0xffff0000;
    stops.colours[1] = 0xff00ff00;
    stops.colours[2] = 0xff0000ff;
    RColor fill;
    setGradientFill(fill, nullptr, false, spreadPad, 0, display::MATRIX(), stops);
    auto& data = *static_cast<GradientData*>(fill.data);
    ASSERT_EQ(data.gradType, gradRadial);
    // About one index step per pixel, from 200 down to 160.
    data.inverse.a = 0x4234ab;
    data.inverse.d = 0x4234ab;
    data.inverse.tx = -0x300000;
    data.inverse.ty = -0x100000;
    buildCache(fill, &scene.context);
    auto edges = testing::polygonEdges({{0, 0}, {39, 0}, {39, 12}, {0, 12}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    for (int32_t y = 0; y < 12; ++y) {
        const display::SPOINT start = data.inverse.transformPoint({0, y * 256});
        for (int32_t x = 0; x < 39; ++x) {
            const int32_t gx = start.x + x * (data.inverse.a >> 8), gy = start.y + x * (data.inverse.b >> 8);
            ASSERT_EQ(scene.surface.pixel(x, y), data.ramp[gradientIndex(data, gx, gy)]) << x << ", " << y;
        }
    }
    releaseCache(fill);
}

// An opaque linear gradient from first to last whose inverse maps device pixels as given.
RColor& linearFill(testing::Scene& scene, uint32_t first, uint32_t last, int32_t a, int32_t c, int32_t tx)
{
    GradientStops stops;
    stops.count = 2;
    stops.ratios[1] = 255;
    stops.colours[0] = first;
    stops.colours[1] = last;
    scene.fills.push_back(std::make_unique<RColor>());
    RColor& fill = *scene.fills.back();
    setGradientFill(fill, nullptr, true, spreadPad, 0, display::MATRIX(), stops);
    auto& data = *static_cast<GradientData*>(fill.data);
    data.inverse.a = a;
    data.inverse.c = c;
    data.inverse.tx = tx;
    buildCache(fill, &scene.context);
    return fill;
}

TEST(GradientFillTest, RowsOfAGradientThatChangesOnlyDownwardFillTheirSpanWithTheirEntry)
{
    testing::Scene scene(FormatAlpha32, 20, 8, 1);
    // Some ramp entries further down each row and none along it; the span leaves three pixels on each side.
    RColor& fill = linearFill(scene, 0xff102030, 0xffe0d0c0, 0, 0x2345678, -0x400000);
    auto edges = testing::polygonEdges({{3, 0}, {17, 0}, {17, 8}, {3, 8}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    const auto& data = *static_cast<const GradientData*>(fill.data);
    for (int32_t y = 0; y < 8; ++y) {
        const display::SPOINT g = data.inverse.transformPoint({0, y * 256});
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(scene.surface.pixel(x, y), x >= 3 && x < 17 ? data.ramp[gradientIndex(data, g.x, g.y)] : 0u) << x << ", " << y;
    }
    EXPECT_NE(scene.surface.pixel(3, 0), scene.surface.pixel(3, 7));
    releaseCache(fill);
}

TEST(GradientFillTest, APartlyCoveredPixelTakesTheColourASpanFromThatPixelGives)
{
    // Border pixels are coloured one at a time; each must match the first pixel of a span starting
    // there, whatever the gradient's kind, spread, steps along and down the row, or how far off it lies.
    struct Case {
        bool linear;
        uint8_t spread;
        int32_t focal;
        int32_t a, b, c, tx, ty;
    };
    const Case cases[] = {
        {true, spreadPad, 0, 0x8000000, 0, 0, -0x400000, 0},
        {true, spreadReflect, 0, 0x1234567, 0x20000, 0x40000, 0x300000, 0},
        {true, spreadRepeat, 0, -0x2345678, 0, 0x10000, 0x100000, 0},
        {true, spreadPad, 0, 0, 0, 0x2345678, -0x400000, 0},
        {true, spreadReflect, 0, 0x7fffffff, 0, 0, 0x7f000000, 0},
        {false, spreadReflect, 200, 0x80000, 0x30000, -0x20000, -0x300000, -0x380000},
        {false, spreadRepeat, -120, 0x123456, 0, 0x654321, 0x100000, -0x200000},
    };
    testing::Scene scene(FormatAlpha32, 64, 8, 4);
    for (const Case& test : cases) {
        GradientStops stops;
        stops.count = 3;
        stops.ratios[1] = 90;
        stops.ratios[2] = 255;
        stops.colours[0] = 0xffff0000;
        stops.colours[1] = 0xff00ff00;
        stops.colours[2] = 0xff0000ff;
        RColor fill;
        setGradientFill(fill, nullptr, test.linear, test.spread, test.focal, display::MATRIX(), stops);
        auto& data = *static_cast<GradientData*>(fill.data);
        data.inverse.a = test.a;
        data.inverse.b = test.b;
        data.inverse.c = test.c;
        data.inverse.tx = test.tx;
        data.inverse.ty = test.ty;
        buildCache(fill, &scene.context);
        for (int32_t y : {0, 3, 7}) {
            scene.context.pixelRow = y;
            for (int32_t x : {0, 1, 13, 40, 63}) {
                LanePixel span[1];
                fill.spanProc(fill, x, x + 1, span);
                fill.pixelProc(fill, x);
                ASSERT_EQ(fill.colour.packed(), span[0].packed()) << &test - cases << ": " << x << ", " << y;
            }
        }
        releaseCache(fill);
    }
}

TEST(GradientFillTest, LightsAndTintsOverOpaqueFillsGoOverOneByOneFromEachSegmentsStart)
{
    // Back to front: an opaque gradient and an opaque solid side by side, tints and a lamp's glow
    // over parts of them, a light over all. Each segment's gradients walk from its first pixel.
    testing::Scene scene(FormatAlpha32, 40, 6, 1);
    auto gradient = [&](bool linear, uint32_t first, uint32_t last, int32_t a, int32_t d, int32_t tx, int32_t ty) -> RColor& {
        GradientStops stops;
        stops.count = 2;
        stops.ratios[1] = 255;
        stops.colours[0] = first;
        stops.colours[1] = last;
        scene.fills.push_back(std::make_unique<RColor>());
        RColor& fill = *scene.fills.back();
        setGradientFill(fill, nullptr, linear, spreadPad, 0, display::MATRIX(), stops);
        auto& data = *static_cast<GradientData*>(fill.data);
        data.inverse.a = a;
        data.inverse.d = d;
        data.inverse.tx = tx;
        data.inverse.ty = ty;
        buildCache(fill, &scene.context);
        return fill;
    };
    struct Layer {
        RColor* fill;
        int32_t x0, x1;
    };
    // Steps that are not whole multiples of 256 make a walk depend on where it starts.
    const Layer layers[] = {
        {&gradient(true, 0xff204080, 0xffe0c040, 0x123457, 0, -0x300000, 0), 0, 30},
        {&scene.solid(30, 90, 160, 255), 30, 40},
        {&scene.solid(200, 40, 40, 128), 10, 17},
        {&scene.solid(20, 200, 40, 100), 34, 38},
        {&gradient(false, 0xb0ffd890, 0x00ff9040, 0x2345ab, 0x2345ab, -0x180000, -0x80000), 20, 33},
        {&gradient(false, 0x00000000, 0x90000000, 0x4234ab, 0x4234ab, -0x300000, -0x100000), 0, 40},
    };
    std::vector<std::vector<REdge>> edges;
    for (const Layer& layer : layers)
        edges.push_back(testing::polygonEdges({{layer.x0, 0}, {layer.x1, 0}, {layer.x1, 6}, {layer.x0, 6}}, layer.fill, ruleEvenOdd));
    for (std::size_t i = 0; i < edges.size(); ++i)
        scene.add(edges[i], *layers[i].fill);
    scene.paint();
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            int32_t start = 0;
            for (const Layer& layer : layers)
                for (int32_t edge : {layer.x0, layer.x1})
                    if (edge <= x)
                        start = std::max(start, edge);
            LanePixel d;
            for (const Layer& layer : layers) {
                if (x < layer.x0 || x >= layer.x1)
                    continue;
                LanePixel c = layer.fill->colour;
                if (layer.fill->kind == RColor::kindGradient) {
                    const auto& data = *static_cast<const GradientData*>(layer.fill->data);
                    const display::SPOINT g = data.inverse.transformPoint({start * 256, y * 256});
                    const int32_t k = x - start;
                    c = LanePixel::fromPacked(
                        data.ramp[gradientIndex(data, g.x + k * (data.inverse.a >> 8), g.y + k * (data.inverse.b >> 8))]);
                }
                d = layer.fill->blend == 0 ? c : overPixel(c, d);
            }
            ASSERT_EQ(scene.surface.pixel(x, y), d.packed()) << x << ", " << y;
        }
    }
    for (const Layer& layer : layers)
        releaseCache(*layer.fill);
}

} // namespace
} // namespace render
