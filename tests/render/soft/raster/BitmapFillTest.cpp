#include "render/soft/raster/BitmapFill.h"
#include "BitmapCores.h"
#include "RasterFixtures.h"

#include <gtest/gtest.h>

namespace render {
namespace {

std::unique_ptr<SBitmapCore> checker(int32_t size)
{
    auto bitmap = testing::makeCore(SBitmapCore::Premultiplied32, size, size, false);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            testing::setCorePixel(*bitmap, x, y, 0xff000000u | uint32_t(x * 60) << 16 | uint32_t(y * 60));
    return bitmap;
}

// Paints a width × 4 target with a repeated bitmap fill whose device-to-bitmap mapping is given.
std::vector<uint32_t> paintBitmap(SBitmapCore& bitmap, const display::MATRIX& inverse, int32_t version, bool clamped = false,
                                  int32_t width = 4)
{
    RasterServices services;
    services.contentVersion = version;
    testing::Scene scene(FormatAlpha32, width, 4, 1, services);
    scene.context.quality = 1;
    RColor fill;
    setBitmapFill(fill, nullptr, &bitmap, display::MATRIX(), clamped, true);
    static_cast<BitmapFillData*>(fill.data)->inverse = inverse;
    buildCache(fill, &scene.context);
    auto edges = testing::polygonEdges({{0, 0}, {width, 0}, {width, 4}, {0, 4}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < width; ++x)
            out.push_back(scene.surface.pixel(x, y));
    EXPECT_EQ(static_cast<BitmapFillData*>(fill.data)->sampleMode & BitmapFillData::bilinearBit,
              (inverse.tx & 0xffff) ? BitmapFillData::bilinearBit : 0);
    return out;
}

TEST(BitmapFillTest, FractionalTranslationIsBilinearAndWholeTranslationACopy)
{
    auto bitmap = checker(4);
    display::MATRIX whole;
    whole.tx = 1 << 16;
    std::vector<uint32_t> copy = paintBitmap(*bitmap, whole, 8);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(copy[y * 4 + x], bitmap->fetch((x + 1) % 4, y).packed());
    display::MATRIX fraction;
    fraction.tx = int32_t(2.5 * 65536);
    std::vector<uint32_t> blended = paintBitmap(*bitmap, fraction, 8);
    EXPECT_NE(blended, copy);
}

TEST(BitmapFillTest, RepeatingFillsWrapAlikeInEveryTile)
{
    auto bitmap = checker(4);
    // Copied from before the first tile, and sampled bilinearly stepping backwards and downwards
    // across tile edges: whole tiles further away paint the same.
    display::MATRIX copied;
    copied.tx = -(2 << 16);
    copied.ty = -(7 << 16);
    display::MATRIX stepped;
    stepped.a = -0x10000;
    stepped.b = 0x10000;
    stepped.tx = (2 << 16) + 0x8000;
    stepped.ty = -(6 << 16);
    for (const display::MATRIX& near : {copied, stepped}) {
        display::MATRIX far = near;
        far.tx -= 12 << 16;
        far.ty += 40 << 16;
        EXPECT_EQ(paintBitmap(*bitmap, far, 8), paintBitmap(*bitmap, near, 8)) << near.tx;
    }
    const std::vector<uint32_t> pixels = paintBitmap(*bitmap, copied, 8);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[y * 4 + x], bitmap->fetch((x + 2) % 4, (y + 1) % 4).packed()) << x << "," << y;
}

TEST(BitmapFillTest, RowsWithoutRotationSampleAsRowsWithANegligibleOne)
{
    // Rows that start just inside the right edge, well inside, or before the bitmap, forwards and
    // mirrored, cross an edge as they go, repeating or clamped; wide rows are painted four pixels at
    // a time and a tail. A rotation of 1/65536 pixel a step changes no sample over a row.
    struct Row {
        int32_t bitmapSize, width, step, tx;
    };
    const Row rows[] = {
        {4, 4, 0xc000, (3 << 16) + 0x4000},
        {8, 23, 0xc000, 0x1000},
        {8, 23, -0x9a00, (7 << 16) + 0x3000},
        {8, 19, 0x6000, -(2 << 16) - 0x5000},
    };
    for (const Row& row : rows) {
        auto bitmap = checker(row.bitmapSize);
        display::MATRIX flat;
        flat.a = row.step;
        flat.tx = row.tx;
        flat.ty = (1 << 16) + 0x2000;
        display::MATRIX tilted = flat;
        tilted.b = 1;
        for (const bool clamped : {false, true})
            EXPECT_EQ(paintBitmap(*bitmap, flat, 8, clamped, row.width), paintBitmap(*bitmap, tilted, 8, clamped, row.width))
                << row.width << " " << row.step << " " << clamped;
    }
}

TEST(BitmapFillTest, APixelAloneSamplesAsInItsRow)
{
    // Partly covered pixels sample one at a time: each equals its place in the whole row, repeating or
    // clamped, forwards or mirrored, magnified or shrunk, across the bitmap's edges.
    struct Row {
        int32_t step, tx, ty;
    };
    const Row rows[] = {{0xc000, (3 << 16) + 0x4000, 0x2000}, {-0x9a00, (7 << 16) + 0x3000, -(3 << 16) - 0x100},
                        {0x6000, -(2 << 16) - 0x5000, (9 << 16) + 0x8000}, {0x28000, 0x1234, (7 << 16) + 0xff00}};
    auto bitmap = checker(8);
    for (const Row& row : rows)
        for (const bool clamped : {false, true}) {
            RasterServices services;
            testing::Scene scene(FormatAlpha32, 4, 4, 1, services);
            scene.context.quality = 1;
            RColor fill;
            setBitmapFill(fill, nullptr, bitmap.get(), display::MATRIX(), clamped, true);
            auto& data = *static_cast<BitmapFillData*>(fill.data);
            data.inverse.a = row.step;
            data.inverse.tx = row.tx;
            data.inverse.ty = row.ty;
            buildCache(fill, &scene.context);
            ASSERT_TRUE(data.sampleMode & BitmapFillData::bilinearBit);
            LanePixel whole[40];
            sampleBitmapRow(data, -10, 30, 2, whole);
            for (int32_t x = -10; x < 30; ++x) {
                LanePixel alone;
                sampleBitmapRow(data, x, x + 1, 2, &alone);
                EXPECT_EQ(alone, whole[x + 10]) << row.step << " " << clamped << " x " << x;
            }
        }
}

TEST(BitmapFillTest, PackedBilinearMixEqualsTheMixOfLanes)
{
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 20000; ++i) {
        // Extremes as often as random pixels: carries between channels would show there.
        uint32_t p[4];
        for (uint32_t& v : p)
            v = (next() & 3) == 0 ? 0xffffffffu : next();
        const uint32_t fx = next() >> 24, fy = next() >> 24;
        const LanePixel lanes = bilinearMix(LanePixel::fromPacked(p[0]), LanePixel::fromPacked(p[1]), LanePixel::fromPacked(p[2]),
                                            LanePixel::fromPacked(p[3]), fx, fy);
        ASSERT_EQ(bilinearMixPacked(p[0], p[1], p[2], p[3], fx, fy), lanes) << i;
    }
    // Four at a time, each pixel with its own neighbours and fractions, the extremes 0 and 255 among them.
    for (int i = 0; i < 5000; ++i) {
        uint32_t corners[4][4], fx[4], fy[4];
        for (int k = 0; k < 4; ++k) {
            for (auto& corner : corners)
                corner[k] = (next() & 3) == 0 ? 0xffffffffu : next();
            fx[k] = (next() & 7) == 0 ? (next() & 1) * 255 : next() >> 24;
            fy[k] = (next() & 7) == 0 ? (next() & 1) * 255 : next() >> 24;
        }
        LanePixel four[4];
        bilinearMixFour(corners[0], corners[1], corners[2], corners[3], fx, fy, four);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(four[k], bilinearMix(LanePixel::fromPacked(corners[0][k]), LanePixel::fromPacked(corners[1][k]),
                                           LanePixel::fromPacked(corners[2][k]), LanePixel::fromPacked(corners[3][k]), fx[k], fy[k]))
                << i << " " << k;
    }
}

TEST(BitmapFillTest, QuarterSizeSamplesTheSecondHalfSizeLevel)
{
    testing::Scene scene(FormatAlpha32, 2, 2, 1);
    auto bitmap = checker(8);
    RColor fill;
    setBitmapFill(fill, nullptr, bitmap.get(), display::MATRIX(), true, false);
    auto& data = *static_cast<BitmapFillData*>(fill.data);
    data.inverse.a = data.inverse.d = 0x40000;
    buildCache(fill, &scene.context);
    EXPECT_EQ(data.mipLevel, 2);
    EXPECT_EQ(data.inverse.a, 0x10000);
    EXPECT_EQ(data.sampled, bitmap->halfSizeLevel()->halfSizeLevel());
    EXPECT_EQ(data.sampled->width(), 2);
    releaseCache(fill);
    EXPECT_EQ(data.sampled, nullptr);
}

TEST(BitmapFillTest, ClampedFillRepeatsEdgePixelsAndPaletteGoesThroughTheTable)
{
    testing::Scene scene(FormatAlpha32, 6, 1, 1);
    codecs::ColorTable table;
    table.count = 8;
    table.entries[7] = 0xff112233;
    table.entries[1] = 0xff445566;
    auto core = testing::makeCore(SBitmapCore::Indexed8, 2, 1, false, &table);
    SBitmapCore& bitmap = *core;
    testing::setCorePixel(bitmap, 0, 0, 7);
    testing::setCorePixel(bitmap, 1, 0, 1);
    display::ColorTransform redOffset;
    redOffset.offset[display::ColorTransform::Red] = 16;
    redOffset.updateFlags();
    RColor fill;
    setBitmapFill(fill, &redOffset, &bitmap, display::MATRIX(), true, false);
    static_cast<BitmapFillData*>(fill.data)->inverse.tx = -(2 << 16);
    buildCache(fill, &scene.context);
    auto edges = testing::polygonEdges({{0, 0}, {6, 0}, {6, 1}, {0, 1}}, &fill, ruleEvenOdd);
    scene.add(edges, fill);
    scene.paint();
    EXPECT_EQ(scene.surface.pixel(0, 0), 0xff212233u);
    EXPECT_EQ(scene.surface.pixel(2, 0), 0xff212233u);
    EXPECT_EQ(scene.surface.pixel(3, 0), 0xff545566u);
    EXPECT_EQ(scene.surface.pixel(5, 0), 0xff545566u);
}

TEST(BitmapFillTest, HighQualityShrinkAveragesTheFootprint)
{
    // Columns alternate black and white; each device pixel spans four of them across, one down.
    auto core = testing::makeCore(SBitmapCore::Premultiplied32, 16, 1, false);
    SBitmapCore& stripes = *core;
    for (int32_t x = 0; x < 16; ++x)
        testing::setCorePixel(stripes, x, 0, x % 2 ? 0xffffffffu : 0xff000000u);
    for (const uint32_t quality : {1u, 5u}) {
        RasterServices services;
        services.contentVersion = 10;
        testing::Scene scene(FormatAlpha32, 4, 1, 1, services);
        scene.context.quality = quality;
        RColor fill;
        setBitmapFill(fill, nullptr, &stripes, display::MATRIX(), false, true);
        auto& data = *static_cast<BitmapFillData*>(fill.data);
        data.inverse.a = 0x40000;
        data.inverse.tx = -0x8000;
        buildCache(fill, &scene.context);
        auto edges = testing::polygonEdges({{0, 0}, {4, 0}, {4, 1}, {0, 1}}, &fill, ruleEvenOdd);
        scene.add(edges, fill);
        scene.paint();
        int32_t spread = 0;
        for (int32_t x = 0; x < 4; ++x) {
            const int32_t grey = int32_t(scene.surface.pixel(x, 0) & 0xff);
            spread = std::max(spread, std::abs(grey - 128));
        }
        if (quality & 4)
            EXPECT_LE(spread, 20) << "the box filter sees the stripes' average";
        else
            EXPECT_GT(spread, 60) << "bilinear samples two stripes only";
    }
}

TEST(BitmapFillTest, MissingOrEmptyBitmapPaintsNothing)
{
    testing::Scene scene(FormatAlpha32, 2, 1, 1);
    scene.surface.fill(0xff00ff00);
    SBitmapCore empty;
    RColor fill;
    setBitmapFill(fill, nullptr, &empty, display::MATRIX(), false, false);
    EXPECT_EQ(fill.kind, RColor::kindSolid);
    buildCache(fill, &scene.context);
    auto edges = testing::polygonEdges({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, &fill, ruleEvenOdd);
    fill.next = nullptr;
    EXPECT_FALSE(scene.context.addColors(edges.data(), &fill));
    scene.paint();
    EXPECT_EQ(scene.surface.pixel(1, 0), 0xff00ff00u);
}

} // namespace
} // namespace render
