#include "DeviceTextFixtures.h"
#include "platform/host/uikit/Font.h"
#include "text/device/DeviceFont.h"
#include "text/device/ECharFormat.h"

#include <gtest/gtest.h>
#include <string>

namespace text {
namespace {

DeviceFont& deviceFontOf(ECharFormat& format)
{
    return static_cast<DeviceFont&>(*format.font);
}

TEST(ECharFormat, NewFormatIsUnsetOpaqueBlackWithItsOwnDeviceFont)
{
    ECharFormat format;
    EXPECT_EQ(format.size, -1);
    EXPECT_EQ(format.color, 0xff000000u);
    EXPECT_EQ(format.ascent, -1);
    EXPECT_EQ(format.thirdMetric, -1);
    EXPECT_EQ(format.font->owner(), &format);
    ECharFormat copy(format);
    EXPECT_NE(copy.font, format.font);
    EXPECT_EQ(copy.font->owner(), &copy);
}

TEST(ECharFormat, EqualityFoldsFaceCaseIgnoresCachedBitAndCutsFacesAt31)
{
    ECharFormat a, b;
    a.setFontName("Arial", 10);
    b.setFontName("Arial", 10);
    a.setFace("HeadLine");
    b.setFace("headline");
    b.flags |= ECharFormat::kMetricsCached;
    EXPECT_TRUE(a == b);

    const std::string longFace(31, 'f');
    a.setFace((longFace + "one").c_str());
    b.setFace((longFace + "two").c_str());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(std::string(a.face), longFace);

    b.setFontName("ARIAL", 10);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.rendersLike(b));

    // Face and link do not change how the run draws.
    b.setFontName("Arial", 10);
    b.setFace("Other");
    b.setUrl("http://example.com/", true);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.rendersLike(b));
}

TEST(ECharFormat, LinksOfOldContentKeep128Bytes)
{
    const std::string url(200, 'u');
    ECharFormat format;
    format.setUrl(url.c_str(), false);
    EXPECT_EQ(format.url.length(), 128);
    format.setUrl(url.c_str(), true);
    EXPECT_EQ(format.url.length(), 200);
}

TEST(ECharFormat, FontNamesKeep127BytesInTheSlotOfTheirVersion)
{
    const std::string name(200, 'n');
    ECharFormat format;
    format.setFontName(name.c_str(), 10);
    EXPECT_EQ(format.font->name().length(), 127);
    EXPECT_EQ(format.font->oldContentName().length(), 0);
    format.setFontName("Old", 5);
    EXPECT_STREQ(format.font->oldContentName().text(), "Old");
    EXPECT_EQ(format.font->name().length(), 0);
}

TEST(ECharFormat, CutsFallOnUtf8CharacterBoundaries)
{
    // "é" is two bytes: each text puts one across the limit.
    const std::string url = std::string(127, 'u') + "\xC3\xA9" + "tail";
    const std::string name = std::string(126, 'n') + "\xE2\x82\xAC";
    const std::string face = std::string(30, 'f') + "\xC3\xA9";
    ECharFormat format;
    format.setUrl(url.c_str(), false);
    EXPECT_EQ(std::string(format.url.text()), std::string(127, 'u'));
    format.setFontName(name.c_str(), 10);
    EXPECT_EQ(std::string(format.font->name().text()), std::string(126, 'n'));
    format.setFace(face.c_str());
    EXPECT_EQ(std::string(format.face), std::string(30, 'f'));
    // Old content names are bytes of the movie's encoding, cut where the limit falls.
    format.setFontName(name.c_str(), 5);
    EXPECT_EQ(format.font->oldContentName().length(), 127);
}

TEST(ECharFormat, ChangesDropCachedMetrics)
{
    ECharFormat format;
    format.ascent = 10;
    format.thirdMetric = 12;
    format.flags = ECharFormat::kMetricsCached | ECharFormat::kBold;
    format.setFace("x");
    EXPECT_EQ(format.ascent, -1);
    EXPECT_EQ(format.thirdMetric, -1);
    EXPECT_EQ(format.flags, uint32_t(ECharFormat::kBold));

    format.set("Verdana", -240, ECharFormat::kItalic, 0xff336699, 10);
    EXPECT_STREQ(format.font->name().text(), "Verdana");
    EXPECT_EQ(format.size, -240);
    EXPECT_EQ(format.flags, uint32_t(ECharFormat::kItalic));
    EXPECT_EQ(format.color, 0xff336699u);
}

TEST(ECharFormat, AssignmentCopiesAndDropsTheResolvedFont)
{
    testing::usePrivateFonts();
    ECharFormat source, target;
    source.set("Helvetica", -240, ECharFormat::kBold, 0xff102030, 10);
    source.setUrl("link", true);
    target.set("Times", -100, 0, 0, 10);
    target.flags = ECharFormat::kMetricsCached;
    target.ascent = 5;
    deviceFontOf(target).setPlatformFont(platform::ui::Font::systemFontOfSize(12), 0);
    ASSERT_TRUE(deviceFontOf(target).platformFont());
    // Holding a new platform font invalidates the owner's metrics.
    EXPECT_EQ(target.ascent, -1);
    EXPECT_EQ(target.flags & ECharFormat::kMetricsCached, 0u);

    target = target;
    EXPECT_TRUE(deviceFontOf(target).platformFont());

    target = source;
    EXPECT_FALSE(deviceFontOf(target).platformFont());
    EXPECT_TRUE(target == source);
    EXPECT_STREQ(target.url.text(), "link");
    EXPECT_EQ(target.font->owner(), &target);
}

} // namespace
} // namespace text
