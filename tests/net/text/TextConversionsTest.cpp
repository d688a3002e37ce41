#include "net/text/CharsetTable.h"
#include "net/text/TextConversions.h"

#include "tests/net/PythonOracle.h"

#include <gtest/gtest.h>

namespace net {
namespace {

std::string bytes(std::initializer_list<uint8_t> list) { return std::string(list.begin(), list.end()); }

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list.begin(), list.end()); }

TEST(TextConversionsTest, Utf8ToUtf16KeepsTheReferenceTable)
{
    EXPECT_EQ(*utf8ToUtf16("caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_EQ(*utf8ToUtf16("\xA9"), u"\u00A9");
    // Overlong forms read as their value: security checks run on this reading.
    EXPECT_EQ(*utf8ToUtf16("\xC0\xAE\xC1\x81"), u".A");
    std::optional<std::u16string> cut = utf8ToUtf16(bytes({0xE2, 0x82}));
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->empty());
    char16_t out[4] = {1, 1, 1, 1};
    EXPECT_EQ(utf8ToUtf16Units("\xE2\x82", 2, out, 4), 1u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(utf8ToUtf16Units("\xE2\x82", 2, nullptr, 0), 0u);
    EXPECT_EQ(utf8ToUtf16Units("\xF0\x9F\x98\x80", 4, nullptr, 0), 2u);
    EXPECT_EQ(*utf8ToUtf16("\xF0\x9F\x98\x80"), units({0xD83D, 0xDE00}));
    EXPECT_EQ(*utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");
    EXPECT_EQ(*utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD");
    EXPECT_EQ(utf8ToUtf16Units("\xF0\x9F\x98\x80", 4, out, 1), 0u) << "a pair needs two units of room";
}

TEST(TextConversionsTest, Utf16ToUtf8MatchesPythonsSurrogatePass)
{
    struct Case {
        std::u16string text;
        bool swap;
    } cases[] = {
        {units({0xD83D, 0xDE00}), false},
        {units({0xDE00}), false},
        {u"A\u00E9\u20AC", false},
        {units({0x4100, 0x4200}), true},
    };
    for (const Case& item : cases) {
        std::u16string text = item.text;
        if (item.swap)
            for (char16_t& unit : text)
                unit = char16_t(unit << 8 | unit >> 8);
        std::string little(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        std::string expected = testing::pythonOutput(
            "import sys; print(bytes.fromhex(sys.argv[1]).decode(\"utf-16-le\", \"surrogatepass\").encode(\"utf-8\", \"surrogatepass\").hex())",
            {testing::hexOf(little)});
        EXPECT_EQ(testing::hexOf(*utf16ToUtf8(item.text, item.swap)) + "\n", expected);
    }
    EXPECT_EQ(*utf16ToUtf8(units({0xD83D}), false), "\xEF\xBF\xBD");
    EXPECT_EQ(*utf16ToUtf8(u"", false), "");
    char small[3];
    EXPECT_EQ(utf16ToUtf8Units(u"\u20AC\u20AC", 2, small, 3), 0u);
    EXPECT_EQ(utf16ToUtf8Units(units({0xD83D, 0xDE00}).data(), 2, nullptr, 0), 6u) << "the estimate counts per unit";
}

TEST(TextConversionsTest, CodePagesRoundTripAsPythonsCodecs)
{
    std::string high;
    for (int byte = 0x80; byte < 0x100; ++byte)
        high += char(byte);
    for (auto [codec, encoding, flag] : {std::tuple{"mac_roman", macRomanEncoding, 0u}, {"cp1252", windowsLatinEncoding, 1u},
                                         {"mac_roman", systemCodePage, 0u}, {"cp1252", systemCodePage, 1u}}) {
        std::string expected = testing::pythonOutput(
            std::string("import sys; print(bytes.fromhex(sys.argv[1]).decode(\"") + codec + "\", \"replace\").encode().hex())",
            {testing::hexOf(high)});
        std::string utf8 = convertToUtf8(high, encoding, flag);
        if (std::string(codec) == "cp1252") {
            // Windows-1252 leaves five bytes unassigned: compare the assigned ones.
            std::string assigned;
            for (char c : high)
                if (c != '\x81' && c != '\x8D' && c != '\x8F' && c != '\x90' && c != '\x9D')
                    assigned += c;
            expected = testing::pythonOutput(
                "import sys; print(bytes.fromhex(sys.argv[1]).decode(\"cp1252\").encode().hex())", {testing::hexOf(assigned)});
            utf8 = convertToUtf8(assigned, encoding, flag);
            EXPECT_EQ(convertUtf8ToCodePage(utf8, flag), assigned) << codec;
        } else {
            EXPECT_EQ(convertUtf8ToCodePage(utf8, flag), high) << codec;
        }
        EXPECT_EQ(testing::hexOf(utf8) + "\n", expected) << codec << " " << encoding;
    }
    EXPECT_EQ(convertToUtf8("\x80\x9F", windowsLatinOwnTable, 0), "\xE2\x82\xAC\xC5\xB8");
    EXPECT_EQ(convertUtf8ToCodePage("\xE4\xB8\xAD!", 1), "?!");
}

TEST(TextConversionsTest, EncodingsAndVersions)
{
    EXPECT_EQ(convertToUtf8("x", 7, 0), "");
    EXPECT_EQ(convertToUtf8("", 0, 0), "");
    EXPECT_EQ(convertToUtf8(bytes({0x41, 0, 0xE9, 0}), utf16Native, 0), "A\xC3\xA9");
    EXPECT_EQ(convertToUtf8(bytes({0, 0x41}), utf16Swapped, 0), "A");
    EXPECT_EQ(convertToUtf8(bytes({0, 0, 0x41, 0}), utf16Native, 0), "");
    const std::pair<std::string, uint32_t> boms[] = {
        {bytes({0xEF, 0xBB, 0xBF, 0x41}), utf8Encoding}, {bytes({0xFF, 0xFE}), utf16Native},
        {bytes({0xFE, 0xFF}), utf16Swapped},           {bytes({0x41, 0x00}), systemCodePage}};
    for (const auto& [text, encoding] : boms)
        EXPECT_EQ(detectTextEncoding(reinterpret_cast<const uint8_t*>(text.data()), text.size()), encoding);
    EXPECT_EQ(decodeVariableText("caf\xE9", 5, true), "caf\xE9");
    EXPECT_EQ(decodeVariableText("caf\xE9", 6, true), "caf\xC3\xA9");
    EXPECT_EQ(decodeVariableText(nullptr, 6, true), "");
    EXPECT_EQ(*toUtf8ForVersion("\x8E", 6, systemCodePage, 0), "\xC3\xA9") << "Mac Roman e-acute";
    EXPECT_EQ(*toUtf8ForVersion("\x8E", 5, systemCodePage, 0), "\x8E");
    EXPECT_EQ(*toCodePageForVersion("\xC3\xA9", 5, 1), "\xE9");
    EXPECT_FALSE(toCodePageForVersion(nullptr, 5, 1));
    EXPECT_EQ(CharsetTable::instance().codePageOf("Shift_JIS"), 932);
    EXPECT_EQ(CharsetTable::instance().codePageOf("no-such-set"), -1);
    EXPECT_STREQ(CharsetTable::instance().nameOf(65001), "utf-8");
    const char16_t lower[] = u"abc";
    const char16_t upper[] = u"ABD";
    EXPECT_EQ(utf16CompareNoCaseN(lower, upper, 2), 0);
    EXPECT_LT(utf16CompareNoCaseN(lower, upper, 3), 0);
    EXPECT_EQ(utf16CompareN(lower, upper, 0), 0);
    EXPECT_GT(utf16Compare(lower, upper), 0);
}

} // namespace
} // namespace net
