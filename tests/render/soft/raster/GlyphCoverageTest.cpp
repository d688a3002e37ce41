#include "render/soft/raster/GlyphCoverage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace render {
namespace {

TEST(GlyphCoverageTest, FullGreyCoverageOfAnOpaqueColourGivesTheColour)
{
    const LanePixel belows[] = {{0, 0, 0, 0}, {200, 10, 255, 255}, {40, 40, 40, 128}};
    for (const LanePixel& below : belows) {
        LanePixel pixel = below;
        blendGreyCoverage(pixel, 0xFF326496, 255, false, 3);
        EXPECT_EQ(pixel, (LanePixel{0x96, 0x64, 0x32, 0xFF}));
    }
    // No coverage leaves the pixel; a transparent colour leaves it too.
    LanePixel pixel{1, 2, 3, 4};
    blendGreyCoverage(pixel, 0xFF326496, 0, false, 3);
    blendGreyCoverage(pixel, 0, 255, false, 3);
    EXPECT_EQ(pixel, (LanePixel{1, 2, 3, 4}));
}

TEST(GlyphCoverageTest, GammaBlendingMovesInLinearLight)
{
    EXPECT_EQ(gammaToLinear()[255], 255);
    EXPECT_EQ(gammaToLinear()[128], std::lrint(255 * std::pow(128 / 255.0, 1.8)));
    EXPECT_EQ(gammaFromLinear()[64], std::lrint(255 * std::pow(64 / 255.0, 1 / 1.8)));
    LanePixel black{0, 0, 0, 255};
    blendGreyCoverage(black, 0xFFFFFFFF, 128, true, 7);
    EXPECT_EQ(black.r, gammaFromLinear()[127]);
    EXPECT_EQ(black.g, gammaFromLinear()[127]);
    EXPECT_NE(black.r, 128);
    EXPECT_EQ(black.a, 255);

    // Over a translucent pixel the class's coverage curve replaces the gamma blend.
    for (int32_t colourClass = 1; colourClass <= 7; ++colourClass) {
        const uint8_t* curve = glyphCoverageCurve(colourClass);
        EXPECT_EQ(curve[0], 0);
        EXPECT_EQ(curve[255], 255);
        for (int32_t v = 1; v < 256; ++v)
            ASSERT_GE(curve[v], curve[v - 1]) << colourClass;
    }
    EXPECT_LT(glyphCoverageCurve(1)[128], glyphCoverageCurve(3)[128]);
    EXPECT_GT(glyphCoverageCurve(7)[128], glyphCoverageCurve(4)[128]);
}

TEST(GlyphCoverageTest, ColourClassesFollowBrightness)
{
    // 3R + 6G + B: 3·255 + 6·160 + 59 = 1784, one more blue gives 1785.
    EXPECT_EQ(textColourClass(0xFFFFA03B), 5);
    EXPECT_EQ(textColourClass(0xFFFFA03C), 6);
    EXPECT_EQ(textColourClass(0xFF000000), 1);
    EXPECT_EQ(textColourClass(0xFF0000FE), 1);
    EXPECT_EQ(textColourClass(0xFF0000FF), 2);
    EXPECT_EQ(textColourClass(0xFFFFFFFF), 7);
}

// White over black: coverage c as a fraction of 256 of the 255 steps.
uint16_t lit(uint32_t coverage)
{
    return uint16_t(((coverage + (coverage >> 7)) * 255) >> 8);
}

TEST(GlyphCoverageTest, SubPixelPhasesShiftChannelsAndReachOnePixelPast)
{
    // Two covered pixels, then a skip entry standing for two uncovered ones.
    const uint32_t entries[] = {0x00FF8040, 0x00102030, 0x01000000, 0};
    LanePixel phase0[6] = {}, phase1[6] = {};
    for (LanePixel* buffer : {phase0, phase1})
        for (int32_t i = 0; i < 6; ++i)
            buffer[i] = LanePixel{0, 0, 0, 255};
    blendLcdCoverageRow(entries, 4, 1, 0, 6, 0xFFFFFFFF, 0, false, phase0);
    blendLcdCoverageRow(entries, 4, 1, 0, 6, 0xFFFFFFFF, 1, false, phase1);
    EXPECT_EQ(phase0[0], (LanePixel{0, 0, 0, 255})) << "left of the glyph";
    EXPECT_EQ(phase0[1], (LanePixel{lit(0x40), lit(0x80), 255, 255}));
    EXPECT_EQ(phase0[5], (LanePixel{0, 0, 0, 255})) << "phase 0 stays inside the image";
    // Phase 1: red takes the previous pixel's blue, green this red, blue this green.
    EXPECT_EQ(phase1[2], (LanePixel{lit(0x20), lit(0x10), lit(0x40), 255}));
    EXPECT_EQ(phase1[3].r, lit(0x30)) << "the last blue shifts into the next pixel's red";

    const uint32_t single[] = {0x000000FF};
    LanePixel past[3] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
    blendLcdCoverageRow(single, 1, 0, 0, 3, 0xFFFFFFFF, 1, false, past);
    EXPECT_EQ(past[1].r, 255) << "phase 1 paints one pixel past the image";
    EXPECT_EQ(past[2], (LanePixel{0, 0, 0, 255}));
}

} // namespace
} // namespace render
