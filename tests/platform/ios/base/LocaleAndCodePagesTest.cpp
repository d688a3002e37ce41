#include "platform/ios/base/CodePages.h"
#include "platform/ios/base/LocaleId.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += digits[uint8_t(c) >> 4];
        out += digits[uint8_t(c) & 15];
    }
    return out;
}

TEST(LocaleId, ParsesAndTagsIdentifiers)
{
    struct Case
    {
        const char* identifier;
        const char* tag;
    };
    for (const Case& c : {Case{"zh-TW", "zh-Hant-TW"}, Case{"zh", "zh-Hans"}, Case{"en_US", "en-US"},
                          Case{"sr-RS", "sr-Cyrl-RS"}, Case{"EN", "en"}, Case{"ha", "ha-Latn"},
                          Case{"pa-PK", "pa-PK"}, Case{"uz-latn-UZ", "uz-Latn-UZ"}, Case{"en--US", "en"}}) {
        LocaleId locale;
        ASSERT_TRUE(locale.parse(c.identifier)) << c.identifier;
        EXPECT_EQ(locale.tag('-'), c.tag) << c.identifier;
    }
    LocaleId chinese;
    ASSERT_TRUE(chinese.parse("zh-TW"));
    EXPECT_EQ(chinese.language, "zh");
    EXPECT_EQ(chinese.script, "Hant");
    EXPECT_EQ(chinese.region, "TW");
    EXPECT_EQ(chinese.languageAndScript('_'), "zh_Hant");

    for (const char* bad : {"de-Latn-DE-1996", "e", "english", "-US", ""}) {
        LocaleId locale;
        EXPECT_FALSE(locale.parse(bad)) << bad;
        EXPECT_TRUE(locale.language.empty() && locale.script.empty() && locale.region.empty());
    }
}

TEST(LocaleId, PreferredLanguagesSkipUnusableEntriesAndDefaultToEnglish)
{
    EXPECT_EQ(preferredLanguagesText({}), "en");
    EXPECT_EQ(preferredLanguagesText({"de-Latn-DE-1996"}), "en");
    EXPECT_EQ(preferredLanguagesText({"fr_CA", "de-Latn-DE-1996", "zh-HK"}), "fr-CA;zh-Hant-HK");
}

// Expected bytes come from python3's cp1252 codec.
TEST(CodePages, Utf8ToWindows1252)
{
    EXPECT_EQ(hex(codepages::convertUtf8ToCodePage("caf\xC3\xA9", true)), "636166e9");
    EXPECT_EQ(hex(codepages::convertUtf8ToCodePage("\xE2\x82\xAC", true)), "80");
    EXPECT_EQ(codepages::convertUtf8ToCodePage("plain", false), "plain");
    EXPECT_EQ(codepages::convertUtf8ToCodePage("", true), "");
    EXPECT_EQ(codepages::convertUtf8ToCodePage("\xE4\xB8\xAD!", true), "?!") << "a character cp1252 lacks";
    EXPECT_EQ(codepages::convertUtf8ToCodePage("\xF0\x9F\x98\x80", true), "?") << "one ? per sequence";

    EXPECT_EQ(hex(codepages::convertCodePageTypeToUtf8("\x80\x82\x83\x84\x85\x86\x87", 3, false)),
              "e282ace2809ac692e2809ee280a6e280a0e280a1");
    EXPECT_EQ(hex(codepages::convertCodePageTypeToUtf8("\x9F\xFF", 3, false)), "c5b8c3bf");
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        std::string one(1, char(byte));
        std::string utf8 = codepages::convertCodePageTypeToUtf8(one, 3, false);
        EXPECT_EQ(codepages::utf8ToLatinOrRoman(utf8, 3, false), one) << byte;
    }
}

TEST(PlatformGlobals, FourCharCodesAndPseudoRandomBytes)
{
    EXPECT_EQ(fourCharCodeToString(0x54455854), "TEXT");
    std::vector<uint8_t> bytes(64, 0);
    EXPECT_TRUE(fillPseudoRandomBytes(bytes.data(), bytes.size()));
    std::vector<uint8_t> again(64, 0);
    fillPseudoRandomBytes(again.data(), 6);
    EXPECT_EQ(std::vector<uint8_t>(again.begin() + 6, again.end()), std::vector<uint8_t>(58, 0))
        << "a length of 6 writes six bytes";
    EXPECT_NE(bytes, std::vector<uint8_t>(64, 0));
}

} // namespace
} // namespace platform
