#include "display/ColorTransform.h"
#include "render/soft/raster/TransformTable.h"

#include "RasterFixtures.h"

#include <gtest/gtest.h>

namespace render {
namespace {

TEST(FillRecordsTest, SolidColourPremultipliesTranslucentAlpha)
{
    RColor opaque;
    opaque.setSolidColour(nullptr, 10, 20, 30, 255);
    EXPECT_EQ(opaque.blend, 0);
    EXPECT_EQ(opaque.colour, (LanePixel{30, 20, 10, 255}));
    RColor half;
    half.setSolidColour(nullptr, 255, 100, 0, 128);
    EXPECT_EQ(half.blend, 1);
    EXPECT_EQ(half.colour, (LanePixel{0, (129 * 100) >> 8, (129 * 255) >> 8, 128}));
    RColor clear;
    clear.setSolidColour(nullptr, 255, 255, 255, 0);
    EXPECT_EQ(clear.colour, LanePixel{});
}

TEST(FillRecordsTest, ChannelTables)
{
    uint8_t table[256];
    makeChannelTable(256, 0, table);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], i);
    makeChannelTable(512, 0, table);
    EXPECT_EQ(table[127], 254);
    for (int i = 128; i < 256; ++i)
        EXPECT_EQ(table[i], 255) << i;
    makeChannelTable(256, -255, table);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], 0) << i;
}

TEST(FillRecordsTest, PremultipliedTableClearsPixelsWhoseAlphaBecomesZero)
{
    display::ColorTransform transform;
    transform.offset[display::ColorTransform::Red] = 100;
    transform.multiplier[display::ColorTransform::Alpha] = 128;
    transform.updateFlags();
    auto table = makeTransformTable(10, transform, true);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->mode, ColorTransformTable::premultiplied);
    LanePixel pixels[2] = {{0, 0, 0, 0}, {0, 0, 128, 128}};
    applyTransformTable(*table, pixels, 2);
    EXPECT_EQ(pixels[0], LanePixel{});
    // Red un-premultiplied to 255 (clamped by the table) and re-premultiplied by the new alpha 64.
    EXPECT_EQ(pixels[1].a, 64);
    EXPECT_EQ(pixels[1].r, (65 * 255) >> 8);
}

TEST(FillRecordsTest, ClipFillShowsClippedFillOnlyInsideTheClip)
{
    testing::Scene scene(FormatAlpha32, 4, 1, 1);
    RColor clip;
    setKind(clip, RColor::kindClip);
    buildCache(clip, &scene.context);
    auto clipEdges = testing::polygonEdges({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, &clip, ruleEvenOdd);
    clip.next = nullptr;
    scene.context.addColors(clipEdges.data(), &clip, RColor::clipChainEnd());
    RColor& fill = scene.solid(255, 0, 0, 255);
    auto edges = testing::polygonEdges({{1, 0}, {4, 0}, {4, 1}, {1, 1}}, &fill, ruleEvenOdd);
    fill.next = nullptr;
    scene.context.addColors(edges.data(), &fill, &clip);
    scene.paint();
    EXPECT_EQ(scene.surface.pixel(0, 0), 0u) << "the clip itself is never painted";
    EXPECT_EQ(scene.surface.pixel(1, 0), 0xffff0000u);
    EXPECT_EQ(scene.surface.pixel(2, 0), 0u);
}

} // namespace
} // namespace render
