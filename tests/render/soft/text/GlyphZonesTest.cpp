#include "render/soft/text/GlyphImage.h"
#include "render/soft/text/GlyphPlacement.h"
#include "render/soft/text/GlyphZones.h"

#include "DejaVuOutlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace render {
namespace {

TEST(GlyphZonesTest, Float16KeepsTenBitsOfMantissaOverThirtyTwoBinades)
{
    struct Case {
        float value;
        bool encodes;
        uint16_t bits;
    } cases[] = {
        {1.0f, true, 0x4600},
        {-0.75f, true, 0xC300},
        {0, true, 0},
        {std::ldexp(1.0f, -18), true, 0},
        {std::ldexp(1.0f, -17), true, 0x0200},
        {std::ldexp(1.0f, 14) * 1.5f, true, 0x7F00},
        {std::ldexp(1.0f, 15), false, 0},
        {std::ldexp(1.0f, 16), false, 0},
        {NAN, false, 0},
    };
    for (const Case& c : cases) {
        uint16_t bits = 0xFFFF;
        EXPECT_EQ(encodeFloat16(c.value, bits), c.encodes) << c.value;
        EXPECT_EQ(bits, c.bits) << c.value;
    }
    for (float value : {0.1234f, -3.5f, 1493.0f / 2048}) {
        uint16_t bits = 0;
        ASSERT_TRUE(encodeFloat16(value, bits));
        EXPECT_NEAR(decodeFloat16(bits), value, std::fabs(value) / 512);
    }
}

TEST(GlyphZonesTest, ZonesPackIntoTwelveBytesAndOnlyPresentZonesUnpack)
{
    NormalizedOutline outline;
    outline.zoneX = 0.25f;
    outline.zoneY = -0.5f;
    outline.zoneXRange = 1e9f;
    outline.zoneYRange = 0.75f;
    outline.zoneFlags = xZonePresent | yZonePresent;
    GlyphOutlineRecord record;
    packGlyphZones(outline, record);
    const uint8_t expected[12] = {0x00, 0x3E, 0x00, 0xC2, 0x00, 0x00, 0x00, 0x43, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(record.packedZones, expected, 12), 0);

    record.packedZones[8] = yZonePresent;
    NormalizedOutline back;
    unpackGlyphZones(record, back);
    EXPECT_EQ(back.zoneFlags, uint32_t(yZonePresent));
    EXPECT_EQ(back.zoneX, 0);
    EXPECT_EQ(back.zoneY, -0.5f);
    EXPECT_EQ(back.zoneYRange, 0.75f);
}

TEST(GlyphZonesTest, NormalizedOutlinesAreCentredAndFillTheUnitSquareToOneIn1Point4)
{
    GlyphOutlineRecord record;
    record.minX = 100, record.minY = -50, record.maxX = 300, record.maxY = 650;
    record.unitSize = 1000;
    record.elements = {{OutlineElement::Move, 100, -50, 0, 0}, {OutlineElement::Curve, 300, 650, 200, 300}};
    NormalizedOutline outline = normalizeOutline(record);
    EXPECT_EQ(outline.magic, NormalizedOutline::validMagic);
    EXPECT_NEAR(outline.scale, 1 / 980.0f, 1e-6f);
    EXPECT_NEAR(outline.scaledUnit, 1000 / 980.0f, 1e-6f);
    EXPECT_NEAR(outline.minX + outline.maxX, 1, 1e-6f);
    EXPECT_NEAR(outline.minY + outline.maxY, 1, 1e-6f);
    EXPECT_NEAR(outline.maxY - outline.minY, 1 / 1.4f, 1e-6f);
    EXPECT_NEAR(outline.elements[1].controlX, 0.5f, 1e-6f);

    // A stroke's width counts in the frame; the bounds shrink back to the stroke's middle.
    record.kind = GlyphOutlineRecord::stroked;
    record.strokeWidth = 40;
    outline = normalizeOutline(record);
    EXPECT_NEAR(outline.scale, 1 / 1036.0f, 1e-6f);
    EXPECT_NEAR(outline.strokeWidth, 40 / 1036.0f, 1e-6f);
    EXPECT_NEAR(outline.maxY - outline.minY, 700 / 1036.0f, 1e-6f);
}

class DejaVuZones : public ::testing::Test {
 protected:
    void SetUp() override
    {
        if (!font.loaded())
            GTEST_SKIP() << "DejaVu Sans is not installed";
    }

    float yMax(uint32_t code) { return font.outline(code)->maxY; }

    DejaVuOutlines font;
};

TEST_F(DejaVuZones, ReferenceGlyphsGiveTheCapitalAndSmallHeightsAndStems)
{
    std::unique_ptr<FontZones> zones = analyzeFontZones(font);
    ASSERT_TRUE(zones);
    EXPECT_EQ(zones->latinBase, 0);
    EXPECT_NEAR(zones->capHeight, yMax('Z'), 0.01f * yMax('Z'));
    EXPECT_NEAR(zones->xHeight, yMax('z'), 0.01f * yMax('z'));
    // Stems are found at their right edge, where the inside lies before the outside.
    EXPECT_NEAR(zones->lowerStemX, font.outline('l')->maxX, 10);
    EXPECT_GT(zones->upperStemX, font.outline('L')->minX);

    // 'm' looks for three stems and no edge: its height is the font's x-height, above the Latin base.
    GlyphOutlineRecord m = *font.outline('m');
    analyzeGlyphZones(*zones, m, 'm');
    NormalizedOutline packed;
    unpackGlyphZones(m, packed);
    EXPECT_EQ(packed.zoneFlags, 3u);
    EXPECT_NEAR(packed.zoneYRange * m.unitSize, zones->xHeight, zones->xHeight / 256);
    EXPECT_EQ(packed.zoneY, 0);
    EXPECT_GT(packed.zoneX * m.unitSize, m.minX);

    DejaVuOutlines withoutZ;
    withoutZ.hide('Z');
    zones = analyzeFontZones(withoutZ);
    EXPECT_EQ(zones->capHeight, 0);
    EXPECT_EQ(zones->latinBase, 0);
    EXPECT_GT(zones->xHeight, 0);
}

// Draws a string's glyphs anti-aliased from their outlines at FreeType's pens and compares the inked
// box of each with FreeType's own rendering of the glyph: the same place within a pixel, whether the
// glyph is drawn as it is, fitted by its zones or hinted.
TEST_F(DejaVuZones, AntiAliasedGlyphsInkWhereFreeTypeInksThem)
{
    const float size = 16;
    ASSERT_EQ(FT_Set_Pixel_Sizes(font.face(), 0, FT_UInt(size)), 0);
    std::unique_ptr<FontZones> zones = analyzeFontZones(font);
    ASSERT_TRUE(zones);
    for (int32_t fitting : {0, 1, 3}) {
        int32_t pen = 3;
        const int32_t baseline = 20;
        for (const char* c = "Hamburgefonstiv"; *c; ++c) {
            const uint32_t code = uint8_t(*c);
            GlyphOutlineRecord record = *font.outline(code);
            analyzeGlyphZones(*zones, record, code);
            PlacementParameters parameters;
            parameters.penX = float(pen);
            parameters.penY = float(baseline);
            parameters.size = size;
            parameters.yScale = -1;
            parameters.fitting = fitting;
            parameters.insideCutoff = -0.5f;
            parameters.outsideCutoff = 0.5f;
            GlyphRenderParameters render;
            ImagePlacement placed;
            PlacementShifts shifts;
            placeOutline(record, parameters, render, placed, shifts, nullptr, true);
            GlyphImage* image = newGlyphImage(GlyphImage::bytePixels, placed.width, placed.height, 0);
            ASSERT_NE(image, nullptr);
            renderGlyphImage(normalizeOutline(record), render, *image);
            int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
            for (int32_t y = 0; y < image->height; ++y) {
                for (int32_t x = 0; x < image->width; ++x) {
                    if (image->pixels[x + image->width * y] > 8) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                }
            }
            freeGlyphImage(image);

            ASSERT_EQ(FT_Load_Char(font.face(), code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
            const FT_GlyphSlot slot = font.face()->glyph;
            const int32_t ftLeft = pen + slot->bitmap_left;
            const int32_t ftTop = baseline - slot->bitmap_top;
            SCOPED_TRACE(testing::Message() << *c << " fitting " << fitting);
            EXPECT_NEAR(placed.originX + left, ftLeft, 1);
            EXPECT_NEAR(placed.originX + right, ftLeft + int32_t(slot->bitmap.width) - 1, 1);
            EXPECT_NEAR(placed.originY + top, ftTop, 1);
            EXPECT_NEAR(placed.originY + bottom, ftTop + int32_t(slot->bitmap.rows) - 1, 1);
            pen += int32_t(slot->advance.x >> 6);
        }
    }
}

} // namespace
} // namespace render
