#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterTables.h"

#include "RasterFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace render {
namespace {

TEST(PixelFormatsTest, BlendModesOnOnePixelPair)
{
    // Expected values transcribe the blend formulas (lanes b, g, r, a; premultiplied).
    const LanePixel source{40, 90, 150, 160};
    const LanePixel destination{100, 30, 200, 230};
    struct Case {
        uint8_t mode;
        LanePixel expected;
    };
    const Case cases[] = {
        {BlendMultiply, {56, 30, 206, 245}},   {BlendScreen, {124, 109, 232, 245}},
        {BlendLighten, {103, 101, 224, 245}},  {BlendDarken, {77, 38, 214, 245}},
        {BlendDifference, {67, 82, 99, 245}},  {BlendAdd, {140, 120, 255, 255}},
        {BlendSubtract, {60, 0, 50, 255}},     {BlendInvert, {134, 152, 109, 245}},
        {BlendAlpha, {62, 18, 125, 144}},      {BlendErase, {37, 11, 74, 85}},
        {BlendOverlay, {72, 41, 231, 245}},    {BlendHardLight, {72, 54, 231, 245}},
    };
    for (const Case& c : cases) {
        LanePixel got = blendPixel(source, destination, c.mode);
        EXPECT_EQ(got, c.expected) << "mode " << int(c.mode) << " got " << got.b << "," << got.g << "," << got.r << ","
                                   << got.a;
    }
}

TEST(PixelFormatsTest, NeutralSourcesLeaveTheDestination)
{
    const LanePixel white{255, 255, 255, 255};
    const LanePixel black{0, 0, 0, 255};
    const LanePixel d{12, 200, 99, 255};
    EXPECT_EQ(blendPixel(white, d, BlendMultiply), d);
    EXPECT_EQ(blendPixel(black, d, BlendScreen), d);
    LanePixel over = d;
    overSpan(&white, &over, 1);
    EXPECT_EQ(over, white) << "an opaque source replaces the destination";
    LanePixel dst[3] = {d, d, d};
    blendSpan(&white, dst, 3, BlendAdd, true);
    EXPECT_EQ(dst[2], white) << "add saturates";
}

TEST(PixelFormatsTest, SpansEqualTheirPixelByPixelForms)
{
    // Odd lengths leave a tail after the pixels done together; lanes past 255 (which no fill makes)
    // must still wrap as one pixel at a time would.
    uint32_t seed = 777;
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    auto lane = [&]() { return uint16_t((next() & 7) == 0 ? next() >> 16 : next() >> 24); };
    for (const int32_t n : {1, 2, 5, 11}) {
        const auto count = static_cast<std::size_t>(n);
        std::vector<LanePixel> source(count), destination(count);
        for (int32_t i = 0; i < n; ++i) {
            source[std::size_t(i)] = {lane(), lane(), lane(), lane()};
            destination[std::size_t(i)] = {lane(), lane(), lane(), lane()};
        }
        std::vector<LanePixel> over = destination, solid = destination;
        overSpan(source.data(), over.data(), n);
        overSolid(source[0], solid.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(over[std::size_t(i)], overPixel(source[std::size_t(i)], destination[std::size_t(i)])) << n << " " << i;
            EXPECT_EQ(solid[std::size_t(i)], overPixel(source[0], destination[std::size_t(i)])) << n << " " << i;
        }

        testing::Scene scene(FormatOpaque32, n, 1, 1);
        scene.context.setDestinationRow(0);
        for (const uint32_t flags : {0u, 1u}) {
            scene.context.writeSpan(scene.context, 0, n, source.data(), flags);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(scene.surface.pixel(i, 0), source[std::size_t(i)].packed() | (flags ? 0xff000000u : 0)) << n << " " << i;
        }
        for (const uint8_t opaque : {0, 1}) {
            scene.context.writeSpan(scene.context, 0, n, source.data(), 0);
            scene.context.readOpaque = opaque;
            std::vector<LanePixel> read(count);
            scene.context.readSpan(scene.context, 0, n, read.data());
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(read[std::size_t(i)], LanePixel::fromPacked(source[std::size_t(i)].packed() | (opaque ? 0xff000000u : 0)))
                    << n << " " << i;
        }
    }
}

TEST(PixelFormatsTest, X555ConversionsAndDither)
{
    initRasterTables(1);
    EXPECT_EQ(unpackX555(0x7fff), (LanePixel{255, 255, 255, 255}));
    EXPECT_EQ(unpackX555(0x3000).r, 95) << "entry 12 of the expansion table";
    EXPECT_EQ(unpackX555(0x2c00).r, 95) << "red 11 expands like red 12";
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(packX555Dithered({255, 255, 255, 255}, x, y), 0x7fff);
    EXPECT_EQ(packX555({0xff, 0, 0x80, 255}), 0x401f);
}

TEST(PixelFormatsTest, OpaqueTargetReadsOpaqueWhenAsked)
{
    testing::Scene scene(FormatOpaque32, 1, 1, 1);
    scene.surface.setPixel(0, 0, 0x00102030);
    scene.context.setDestinationRow(0);
    LanePixel p;
    scene.context.readSpan(scene.context, 0, 1, &p);
    EXPECT_EQ(p.a, 0);
    scene.context.readOpaque = 1;
    scene.context.readSpan(scene.context, 0, 1, &p);
    EXPECT_EQ(p.a, 255);
}

TEST(PixelFormatsTest, LinearLightRoundTripsAndDropsSubSampleAlpha)
{
    LanePixel p{60, 128, 200, 255};
    LanePixel linear = toLinearLight(p);
    EXPECT_LT(linear.g, p.g);
    LanePixel sum{uint16_t(linear.b * 16), uint16_t(linear.g * 16), uint16_t(linear.r * 16), uint16_t(255 * 16)};
    LanePixel back = fromLinearLight(sum, 4);
    EXPECT_NEAR(back.g, p.g, 1);
    EXPECT_NEAR(back.r, p.r, 1);
    EXPECT_EQ(back.a, 255);
    EXPECT_EQ(fromLinearLight({50, 50, 50, 15}, 4), LanePixel{}) << "alpha below 2^shift";
}

} // namespace
} // namespace render
