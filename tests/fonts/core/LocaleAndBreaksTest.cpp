#include "fonts/core/FontTag.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/core/TextBreaks.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/core/Utf16.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fonts {
namespace {

const LocaleInfo* locale(const char* name)
{
    return findLocaleInfo(name, uint32_t(std::strlen(name)));
}

TEST(LocaleInfoTest, ParsesNamesAndWalksParents)
{
    struct Case
    {
        const char* name;
        const char* language;
        const char* region;
        uint32_t tag;
    };
    const Case cases[] = {
        {"zh-Hant-TW", "zh", "TW", fontTag("ZHT ")},
        {"zh_HK", "zh", "HK", fontTag("ZHS ")},
        {"zh-SG", "zh", "", fontTag("ZHS ")},
        {"sr-Latn", "sr", "", fontTag("SRB ")},
        {"en-GB", "en", "", fontTag("ENG ")},
        {"gd", "gd", "", fontTag("GAE ")},
        {"EN", "", "", fontTag("dflt")},
        {"xx", "", "", fontTag("dflt")},
        {"", "", "", fontTag("dflt")},
    };
    for (const Case& c : cases) {
        const LocaleInfo* info = locale(c.name);
        ASSERT_TRUE(info) << c.name;
        EXPECT_STREQ(info->language, c.language) << c.name;
        EXPECT_EQ(std::string(info->region, strnlen(info->region, 3)), c.region) << c.name;
        EXPECT_EQ(LocaleInfo::languageSystemTag(info), c.tag) << c.name;
    }
    const LocaleInfo* taiwan = locale("zh-TW");
    EXPECT_EQ(LocaleInfo::parent(taiwan), locale("zh"));
    EXPECT_EQ(LocaleInfo::parent(locale("zh")), defaultLocaleInfo());
    EXPECT_EQ(LocaleInfo::parent(defaultLocaleInfo()), nullptr);
    EXPECT_TRUE(LocaleInfo::usesTurkicCasing(locale("tr")));
    EXPECT_FALSE(LocaleInfo::usesTurkicCasing(locale("en")));
    EXPECT_EQ(locale("he")->flags & LocaleInfo::kRightToLeft, LocaleInfo::kRightToLeft);
}

TEST(Utf16Test, DecodesPairsAndSkipsUnpairedSurrogates)
{
    struct Case
    {
        std::vector<uint16_t> units;
        int32_t code;
        int32_t next;
    };
    const Case cases[] = {
        {{0xD83D, 0xDE00}, 0x1F600, 2},
        {{0xDC00, 0xDC01, 0x41}, kUtf16Unpaired, 2},
        {{0xD800, 0x41}, kUtf16Unpaired, 1},
        {{0xD800}, kUtf16Unpaired, 1},
        {{0x41}, 0x41, 1},
        {{}, kUtf16End, 0},
    };
    for (const Case& c : cases) {
        int32_t index = 0;
        EXPECT_EQ(decodeUtf16(c.units.data(), &index, int32_t(c.units.size())), c.code);
        EXPECT_EQ(index, c.next);
    }
}

uint32_t lineClassOfText(void* context, int32_t index)
{
    return lineBreakClass(static_cast<const std::u32string*>(context)->at(size_t(index)));
}

uint32_t wordClassOfText(void* context, int32_t index)
{
    return wordBreakClass(static_cast<const std::u32string*>(context)->at(size_t(index)));
}

TEST(TextBreaksTest, LineBreakOpportunities)
{
    struct Case
    {
        std::u32string text;
        int32_t at;
        int32_t kind;
    };
    const Case cases[] = {
        {U"ab cd", 3, kBreakOpportunity},
        {U"a\n", 2, kMandatoryBreak},
        {U"\r\nx", 2, kMandatoryBreak},
        {U"\rx", 1, kMandatoryBreak},
        {U"(ab", 3, kMandatoryBreak},
        {U"a )b", 3, kBreakOpportunity}, // never before the ")"
        {U"a\u0301 b", 3, kBreakOpportunity},
        {U"ab ", 3, kMandatoryBreak},
        {U"\u4E00\u4E01", 1, kBreakOpportunity},
        {U"\u0E01\u0E02", 2, kMandatoryBreak},
    };
    for (const Case& c : cases) {
        int32_t kind = 0;
        std::u32string text = c.text;
        EXPECT_EQ(findLineBreak(0, int32_t(text.size()), lineClassOfText, &text, &kind), c.at)
            << text.size() << " units";
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(TextBreaksTest, WordEnds)
{
    struct Case
    {
        std::u32string text;
        int32_t end;
    };
    const Case cases[] = {
        {U"can't xy", 5},
        {U"1.23 x", 4},
        {U"a.", 1},
        {U"ab", 2},
        {U"  x", 1},
        {U"\r\nx", 2},
        {U"\u30A2\u30A4x", 2},
    };
    for (const Case& c : cases) {
        std::u32string text = c.text;
        EXPECT_EQ(findWordEnd(0, int32_t(text.size()), wordClassOfText, &text), c.end);
    }
    std::u32string empty;
    EXPECT_EQ(findWordEnd(3, 3, wordClassOfText, &empty), 3);
}

} // namespace
} // namespace fonts
