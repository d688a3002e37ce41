#include "FontFaceFixture.h"

#include "fonts/core/AdvanceMetrics.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/GlyphLocations.h"
#include "fonts/core/FontKey.h"
#include "fonts/core/FontTable.h"
#include "fonts/core/FontTag.h"

#include <array>
#include <string>

namespace fonts {
namespace {

using FontFaceTest = testing::FontFaceFixture;

TEST_F(FontFaceTest, MissingLineTablesUseScaledDefaults)
{
    FontFace* face = openFace("bare.ttf");
    ASSERT_TRUE(face) << error;
    const LineMetrics line = face->lineMetrics();
    EXPECT_EQ((std::array{line.ascender, line.descender, line.lineGap}), (std::array{723, -272, 200}));
    EXPECT_EQ(face->hheaDescender(), -272);
    EXPECT_EQ(face->weightClass(), -1);
    EXPECT_EQ(face->xHeight, 438);
    EXPECT_EQ(face->advanceWidth(&error, 1), 0u) << "no hhea, so no hmtx";
    EXPECT_EQ(face->baseline(&error, FontFace::kRoman, true), 272);
    EXPECT_EQ(face->baseline(&error, FontFace::kIdeographicTop, false), 723);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(face->baseline(&error, 6, false), 0);
    EXPECT_EQ(errorKind(error), ErrorKind::invalidArgument);
}

TEST_F(FontFaceTest, TypographicMetricsWinAndStyleRequestsSynthesize)
{
    const uint16_t name[] = {'F'};
    const FontKey boldItalic{name, 1, 1, 1};
    FontFace* face = openFace("kern.ttf", &boldItalic);
    ASSERT_TRUE(face) << error;
    const LineMetrics line = face->lineMetrics();
    EXPECT_EQ((std::array{line.ascender, line.descender, line.lineGap}), (std::array{780, -220, 90}));
    EXPECT_EQ(face->hheaDescender(), -200);
    EXPECT_EQ(face->weightClass(), 500);
    EXPECT_TRUE(face->syntheticBold());
    EXPECT_TRUE(face->syntheticItalic());
    EXPECT_EQ(face->syntheticBoldHeight(), 30);
    EXPECT_EQ(face->syntheticBoldWidth(), 20);
    EXPECT_FALSE(face->hasCffOutlines());
    EXPECT_TRUE(face->glyphLocations);
}

TEST_F(FontFaceTest, AdvancesPastTheLongMetricsShareTheLast)
{
    FontFace* face = openFace("short-metrics.ttf");
    ASSERT_TRUE(face) << error;
    EXPECT_EQ(face->horizontalMetrics->longMetricCount, 3);
    EXPECT_EQ(face->advanceWidth(&error, 5), 700u);
    EXPECT_EQ(face->leftSideBearing(&error, 5), 15);
    EXPECT_EQ(face->leftSideBearing(&error, 1), 11);
    EXPECT_EQ(face->advanceHeight(&error, 1), 1000u) << "no vmtx: one em";
    EXPECT_EQ(face->pixelAdvance(&error, 1, 12), 7u) << "600 units at 12 ppem, 1000 per em";
    const GlyphBounds bounds = face->glyphLocations->glyphBounds(&error, face->indexToLocFormat() != 0, 1);
    EXPECT_EQ((std::array{bounds.xMin, bounds.yMin, bounds.xMax, bounds.yMax}), (std::array{10, 0, 590, 500}));
    EXPECT_EQ(error, 0u);
}

TEST_F(FontFaceTest, KernSubtablesAdd)
{
    FontFace* face = openFace("kern.ttf");
    ASSERT_TRUE(face) << error;
    int32_t x = 1, y = 1;
    face->kerning(&error, 1, 2, &x, &y);
    EXPECT_EQ(x, -35);
    EXPECT_EQ(y, 0);
    face->kerning(&error, 2, 3, &x, &y);
    EXPECT_EQ(x, 12);
    face->kerning(&error, 3, 2, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(error, 0u);
}

// Raw "kern" tables: kinds, coverage and format 2 classes.
TEST_F(FontFaceTest, KernCoverageAndClassTables)
{
    const auto base = testing::readFile(testing::fixturePath("kern.ttf"));
    auto withKern = [&](std::vector<uint8_t> kern) {
        return openBytes(testing::replaceTable(base, "kern", std::move(kern)));
    };
    // Microsoft kind, one format 0 subtable with minimum values (coverage 3): unusable.
    std::vector<uint8_t> minimum;
    testing::putU16(minimum, 0, 0);
    testing::putU16(minimum, 2, 1);
    testing::putU16(minimum, 4, 0);
    testing::putU16(minimum, 6, 20);
    testing::putU16(minimum, 8, 0x0003);
    testing::putU16(minimum, 10, 1);
    testing::putU32(minimum, 18, 0x00010002);
    testing::putU16(minimum, 22, 0xFFF0);
    FontFace* face = withKern(minimum);
    ASSERT_TRUE(face) << error;
    EXPECT_TRUE(face->hasKerning());
    EXPECT_EQ(face->kernTable, nullptr);

    // Apple kind, one vertical subtable: unusable.
    std::vector<uint8_t> vertical;
    testing::putU32(vertical, 0, 0x00010000);
    testing::putU32(vertical, 4, 1);
    testing::putU32(vertical, 8, 16);
    testing::putU16(vertical, 12, 0x8000);
    testing::putU16(vertical, 14, 0);
    testing::putU32(vertical, 16, 0);
    face = withKern(vertical);
    ASSERT_TRUE(face) << error;
    EXPECT_EQ(face->kernTable, nullptr);

    // Apple kind, format 2: left class table covers glyphs 1-2, right class table glyph 3 only.
    std::vector<uint8_t> classes;
    testing::putU32(classes, 0, 0x00010000);
    testing::putU32(classes, 4, 1);
    const uint32_t s = 8;
    testing::putU32(classes, s, 40);
    testing::putU16(classes, s + 4, 0x0002);
    testing::putU16(classes, s + 6, 0);
    testing::putU16(classes, s + 8, 0);     // row width
    testing::putU16(classes, s + 10, 16);   // left class table
    testing::putU16(classes, s + 12, 24);   // right class table
    testing::putU16(classes, s + 14, 30);   // array
    testing::putU16(classes, s + 16, 1);    // left: first glyph 1
    testing::putU16(classes, s + 18, 2);    // two glyphs
    testing::putU16(classes, s + 20, 30);   // value of glyph 1
    testing::putU16(classes, s + 22, 30);   // value of glyph 2
    testing::putU16(classes, s + 24, 3);    // right: first glyph 3
    testing::putU16(classes, s + 26, 1);
    testing::putU16(classes, s + 28, 2);    // value of glyph 3
    testing::putU16(classes, s + 30, 0);    // kerning at 30 + 0
    testing::putU16(classes, s + 32, 0xFFEC); // kerning at 30 + 2: -20
    classes.resize(s + 40);
    face = withKern(classes);
    ASSERT_TRUE(face) << error;
    ASSERT_TRUE(face->kernTable);
    int32_t x = 0, y = 0;
    face->kerning(&error, 2, 3, &x, &y);
    EXPECT_EQ(x, -20);
    face->kerning(&error, 2, 4, &x, &y);
    EXPECT_EQ(x, 0) << "right glyph past its class table";
    EXPECT_EQ(error, 0u);
}

TEST_F(FontFaceTest, VerticalOriginsOfAnOldVersionTableAreStillLookedUp)
{
    // Major version 0, default 880, glyphs 2 and 5 listed with 800 and -100.
    std::vector<uint8_t> vorg;
    testing::putU16(vorg, 0, 0);
    testing::putU16(vorg, 2, 0);
    testing::putU16(vorg, 4, 880);
    testing::putU16(vorg, 6, 2);
    testing::putU16(vorg, 8, 2);
    testing::putU16(vorg, 10, 800);
    testing::putU16(vorg, 12, 5);
    testing::putU16(vorg, 14, 0xFF9C);
    const auto base = testing::readFile(testing::fixturePath("kern.ttf"));
    FontFace* face = openBytes(testing::replaceTable(base, "VORG", vorg));
    ASSERT_TRUE(face) << error;
    EXPECT_EQ(face->verticalOriginY(&error, 2), 800);
    EXPECT_EQ(errorKind(error), ErrorKind::badFontData);
    EXPECT_EQ(face->verticalOriginY(&error, 5), -100);
    EXPECT_EQ(face->verticalOriginY(&error, 3), 880);
}

TEST_F(FontFaceTest, HeadIsRequired)
{
    const auto bytes = testing::makeSfnt({{"abcd", {1, 2}}});
    EXPECT_EQ(openBytes(bytes), nullptr);
    EXPECT_EQ(errorKind(error), ErrorKind::badFontData);
}

TEST_F(FontFaceTest, EveryAllocationFailureIsReportedWithoutLeaks)
{
    for (int64_t n = 0;; ++n) {
        error = 0;
        allocator.failAfter = n;
        FontFace* face = openFace("kern.ttf");
        if (face) {
            EXPECT_EQ(error, 0u);
            break;
        }
        EXPECT_EQ(errorKind(error), ErrorKind::outOfMemory) << n;
    }
}

struct Delivered
{
    std::vector<std::u16string> names;
    int stopAfter = 100;
};

int collectName(void* context, const uint16_t* units, uint32_t count, int, int)
{
    auto* delivered = static_cast<Delivered*>(context);
    delivered->names.emplace_back(units, units + count);
    return int(delivered->names.size()) < delivered->stopAfter ? 1 : 0;
}

TEST_F(FontFaceTest, FamilyNamesEnglishFirstThenOthers)
{
    FontFace* face = openFace("two-names.ttf");
    ASSERT_TRUE(face) << error;
    Delivered all;
    EXPECT_EQ(face->familyNames(&error, collectName, &all), 1);
    EXPECT_EQ(all.names, (std::vector<std::u16string>{u"English", u"Japanese"}));
    Delivered first;
    first.stopAfter = 1;
    EXPECT_EQ(face->familyNames(&error, collectName, &first), 0);
    EXPECT_EQ(first.names, (std::vector<std::u16string>{u"English"}));

    FontFace* mac = openFace("mac-name.ttf");
    ASSERT_TRUE(mac) << error;
    Delivered macNames;
    EXPECT_EQ(mac->familyNames(&error, collectName, &macNames), 1);
    EXPECT_EQ(macNames.names, (std::vector<std::u16string>{u"M\u00e4c"}));
    EXPECT_EQ(error, 0u);

    FontFace* unnamed = openFace("bare.ttf");
    ASSERT_TRUE(unnamed);
    FontTable::release(unnamed->tables[FontFace::kName]);
    unnamed->tables[FontFace::kName] = nullptr;
    EXPECT_EQ(unnamed->familyNames(&error, collectName, &macNames), 1);
    EXPECT_FALSE(unnamed->isVornkitBuilt());
}

} // namespace
} // namespace fonts

namespace fonts {
namespace {

// A "head" with 0 units per em makes the scaled advance saturate; its rounding must not overflow.
TEST_F(FontFaceTest, PixelAdvanceOfAZeroEmFaceSaturates)
{
    auto bytes = testing::readFile(testing::fixturePath("kern.ttf"));
    const auto font = bytes;
    std::vector<uint8_t> head;
    const uint32_t count = (font[4] << 8) | font[5];
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = &font[12 + 16 * i];
        if (std::string(reinterpret_cast<const char*>(r), 4) != "head")
            continue;
        const uint32_t offset = (r[8] << 24) | (r[9] << 16) | (r[10] << 8) | r[11];
        const uint32_t length = (r[12] << 24) | (r[13] << 16) | (r[14] << 8) | r[15];
        head.assign(font.begin() + offset, font.begin() + offset + length);
    }
    testing::putU16(head, 18, 0);
    FontFace* face = openBytes(testing::replaceTable(font, "head", head));
    ASSERT_TRUE(face) << error;
    EXPECT_EQ(face->pixelAdvance(&error, 1, 12), 0x100000u);
    EXPECT_EQ(face->pixelAdvance(&error, 1, 0xFFFFFFFF), 0x100000u);
}

} // namespace
} // namespace fonts
