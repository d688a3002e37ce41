#include "DeviceTextFixtures.h"
#include "platform/host/uikit/Font.h"
#include "text/device/DeviceFont.h"
#include "text/device/ECharFormat.h"
#include "text/device/PlatformFonts.h"

#include <gtest/gtest.h>

namespace text {
namespace {

class DeviceFontTest : public ::testing::Test
{
protected:
    void SetUp() override { testing::usePrivateFonts(); }

    // Resolves a format of the name, size (twips) and flags for the content version.
    DeviceFont::PlatformFont resolve(const char* name, int32_t version, uint32_t flags = 0, int32_t size = -240)
    {
        format.set(name, size, flags, 0xff000000, version);
        return font().resolve(&player, &field, version);
    }
    DeviceFont& font() { return static_cast<DeviceFont&>(*format.font); }

    testing::FakeField field;
    testing::FakePlayer player;
    ECharFormat format;
};

TEST_F(DeviceFontTest, GenericNamesResolveToTheirDeviceFamilies)
{
    auto sans = resolve("_sans", 10);
    ASSERT_TRUE(sans);
    EXPECT_EQ(sans->familyName(), "Helvetica");
    EXPECT_EQ(sans->fontName(), "LiberationSans");
    EXPECT_DOUBLE_EQ(sans->pointSize(), 12);
    EXPECT_EQ(resolve("_SANS", 10)->familyName(), "Helvetica");
    auto serifBold = resolve("_serif", 10, ECharFormat::kBold);
    EXPECT_EQ(serifBold->fontName(), "LiberationSerif-Bold");
    EXPECT_EQ(serifBold->familyName(), "Times New Roman");
}

TEST_F(DeviceFontTest, UnknownNamesGetTheSystemFontOfTheSize)
{
    auto font = resolve("No Such Font", 10, 0, -360);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyName(), platform::ui::Font::systemFontOfSize(18)->familyName());
    EXPECT_DOUBLE_EQ(font->pointSize(), 18);
}

TEST_F(DeviceFontTest, ListNamesAreTriedInOrderWithTheirSpaces)
{
    // The first name is not UTF-8, so the second is tried, its leading space kept.
    resolve("\xff\xfe, Courier New", 10);
    EXPECT_TRUE(player.findCachedFont(" Courier New", 12, 0));
    EXPECT_FALSE(player.findCachedFont("Courier New", 12, 0));
}

TEST_F(DeviceFontTest, NamesThatAreNotUtf8FallBackByVersionAndLanguage)
{
    struct Case
    {
        int32_t version;
        uint32_t flags;
        int32_t language;
        const char* family;
    };
    const Case cases[] = {
        {5, 0, 0, "Times New Roman"},
        {5, ECharFormat::kJapanese, 0, "Hiragino Kaku Gothic ProN"},
        {8, 0, testing::FakeField::kJapanese, "Hiragino Kaku Gothic ProN"},
        {8, 0, testing::FakeField::kKorean, "AppleGothic"},
        {8, 0, testing::FakeField::kSimplifiedChinese, "Heiti SC"},
        {8, 0, testing::FakeField::kTraditionalChinese, "Heiti TC"},
        {8, 0, 7, "Times New Roman"},
    };
    for (const Case& c : cases) {
        field.language = c.language;
        resolve("\x83\x53\x83\x56", c.version, c.flags);
        EXPECT_TRUE(player.findCachedFont(c.family, 12, 0)) << c.family;
    }
    // An empty name in version 8 has no candidate either.
    field.language = testing::FakeField::kSimplifiedChinese;
    auto font = resolve("", 8);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyName(), "Heiti SC");
}

TEST_F(DeviceFontTest, ResolvedFontIsKeptUntilTheFlagsChange)
{
    auto first = resolve("Arial", 10);
    EXPECT_EQ(font().resolve(&player, &field, 10), first);
    format.flags = ECharFormat::kItalic;
    auto italic = font().resolve(&player, &field, 10);
    EXPECT_NE(italic, first);
    EXPECT_EQ(italic->fontName(), "LiberationSans-Italic");
}

TEST_F(DeviceFontTest, PointSizeScalesTwipsByTheFieldAndVersion)
{
    struct Case
    {
        int32_t size;
        int32_t version;
        bool swf8;
        bool embed;
        int32_t rasterScale;
        double scaleX;
        int32_t points;
    };
    const Case cases[] = {
        {-240, 10, true, false, 1, 1.0 / 20, 12},
        {-250, 10, true, false, 1, 1.0 / 20, 12},  // 12.5 rounds to even
        {-250, 7, false, false, 1, 1.0 / 20, 12},  // fixed point truncates
        {2400, 10, true, false, 1, 1.0 / 20, 12},  // a positive size counts tenths
        {-240, 13, true, true, 2, 1.0 / 20, 6},    // embedded fonts divide by the raster scale
        {-240, 12, true, true, 2, 1.0 / 20, 12},
        {-240, 10, true, false, 1, 2.0 / 20, 24},
        {-4, 8, true, false, 1, 1.0 / 20, 1},      // never 0 from version 8
        {-4, 7, true, false, 1, 1.0 / 20, 0},
    };
    for (const Case& c : cases) {
        format.size = c.size;
        player.swf8 = c.swf8;
        field.embedFonts = c.embed;
        field.scale = c.rasterScale;
        field.scaleX = c.scaleX;
        EXPECT_EQ(font().pointSize(&player, &field, c.version), c.points) << c.size << " v" << c.version;
    }
}

TEST_F(DeviceFontTest, PlayerKeepsFourMostRecentFonts)
{
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (const char* name : names)
        player.cacheFont(platform::ui::Font::systemFontOfSize(10), name, 10, 0);
    EXPECT_FALSE(player.findCachedFont("A", 10, 0));
    // A hit moves to the front, so the next insertion drops "C".
    EXPECT_TRUE(player.findCachedFont("B", 10, 0));
    player.cacheFont(platform::ui::Font::systemFontOfSize(10), "F", 10, 0);
    EXPECT_TRUE(player.findCachedFont("B", 10, 0));
    EXPECT_FALSE(player.findCachedFont("C", 10, 0));
    EXPECT_FALSE(player.findCachedFont("B", 11, 0));
    EXPECT_FALSE(player.findCachedFont("B", 10, kStyleBold));
}

TEST_F(DeviceFontTest, EveryUtf8NameIsAvailable)
{
    FontAvailabilityChecker* checker = new FontAvailabilityChecker;
    EXPECT_TRUE(checker->isFontAvailable("Anything At All"));
    EXPECT_FALSE(checker->isFontAvailable("\xc0\xaf"));
    checker->release();
}

} // namespace
} // namespace text
