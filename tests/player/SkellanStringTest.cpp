#include "player/SkellanString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "player/CStringFunctions.h"
#include "player/SystemMemory.h"

using player::SkellanString;

namespace {

std::string formatted(const char* format, ...)
{
    SkellanString s;
    va_list arguments;
    va_start(arguments, format);
    s.appendFormatV(format, arguments);
    va_end(arguments);
    return s.text() ? s.text() : "";
}

std::string takeText(char* text)
{
    std::string copy = text ? text : "<null>";
    player::systemFree(text);
    return copy;
}

}  // namespace

TEST(SkellanString, AssignHonoursMaxLengthAndSharesTheEmptyText)
{
    SkellanString s;
    EXPECT_EQ(s.text(), nullptr);
    s.assign("abc", 2);
    EXPECT_STREQ(s.text(), "ab");
    EXPECT_EQ(s.length(), 2);

    const char embedded[] = {'x', '\0', 'y', 'z'};
    s.assign(embedded, 4);
    EXPECT_STREQ(s.text(), "x");
    EXPECT_EQ(s.length(), 1);

    SkellanString empty1, empty2;
    empty1.assign(nullptr, -1);
    empty2.assign("abc", 0);
    EXPECT_TRUE(empty1.usesSharedEmptyText());
    EXPECT_EQ(empty1.text(), empty2.text());
    EXPECT_EQ(empty1.capacity(), 1);
    EXPECT_EQ(empty1.length(), 0);

    s.clear();
    EXPECT_EQ(s.text(), nullptr);
    EXPECT_EQ(s.capacity(), 0);
}

TEST(SkellanString, AssignReusesALargeEnoughBufferAndSelfAssignIsHarmless)
{
    SkellanString s("hello world");
    const char* buffer = s.text();
    s.assign("hi", -1);
    EXPECT_EQ(s.text(), buffer);
    EXPECT_EQ(s.capacity(), 12);
    s.assignString(s);
    EXPECT_STREQ(s.text(), "hi");
    s.assign(s.text() + 1, -1);
    EXPECT_STREQ(s.text(), "i");
}

TEST(SkellanString, GrowthStepsBelowAndAbove1024)
{
    SkellanString small("0123456789");
    EXPECT_EQ(small.capacity(), 11);
    small.appendChar('x');
    EXPECT_EQ(small.capacity(), 267);
    EXPECT_STREQ(small.text(), "0123456789x");

    std::string bytes(1500, 'a');
    SkellanString large(bytes.c_str());
    EXPECT_EQ(large.capacity(), 1501);
    large.appendChar('b');
    EXPECT_EQ(large.capacity(), 2251);
    EXPECT_EQ(large.length(), 1501);

    SkellanString viaBytes;
    viaBytes.appendBytes("abc", 2);
    EXPECT_EQ(viaBytes.capacity(), 2 + 257);
    EXPECT_STREQ(viaBytes.text(), "ab");
}

TEST(SkellanString, AppendIntegerRadixRules)
{
    struct Case {
        long long value;
        int radix;
        const char* text;
    } cases[] = {
        {-255, 16, "ffffffffffffff01"}, {-255, 10, "-255"}, {-255, 1, ""}, {-255, 37, ""},
        {0, 2, "0"},  {35, 36, "z"},  {5, 2, "101"},
    };
    for (const auto& c : cases) {
        SkellanString s("");
        s.appendInteger(c.value, c.radix);
        EXPECT_STREQ(s.text(), c.text) << c.value << " radix " << c.radix;
    }
}

TEST(SkellanString, FormatterDirectives)
{
    EXPECT_EQ(formatted("%2:%2:%2", 5, 7, 0), "05:07:00");
    EXPECT_EQ(formatted("%b%b", 0, 2), "ft");
    EXPECT_EQ(formatted("%q%d", 3), "3");
    EXPECT_EQ(formatted("%x", -1), "ffffffffffffffff");
    EXPECT_EQ(formatted("%3-%s-%s", "Thursday", "x", nullptr), "Thu-x-");
    EXPECT_EQ(formatted("%c%d%%", 'A', -42), "A-42%");
    EXPECT_EQ(formatted("%f|%f", 0.5, 1e15), "0.5|1e+15");
    EXPECT_EQ(formatted("%p", reinterpret_cast<void*>(0xABC)), "0xabc");
    EXPECT_EQ(formatted("%2", -5), "-5");
    EXPECT_EQ(formatted("tail%"), "tail");
    SkellanString s("keep");
    s.appendFormat(nullptr);
    EXPECT_STREQ(s.text(), "keep");
    s.format("%d", 7);
    EXPECT_STREQ(s.text(), "7");
}

TEST(SkellanString, PaddingCountsTheSign)
{
    SkellanString s("");
    s.appendPadded(-5, 4);
    EXPECT_STREQ(s.text(), "00-5");
}

TEST(SkellanString, SubstringBounds)
{
    SkellanString hello("hello");
    EXPECT_STREQ(hello.substring(2, -1).text(), "llo");
    EXPECT_STREQ(hello.substring(1, 3).text(), "ell");
    EXPECT_EQ(hello.substring(3, 1).length(), 0);
    EXPECT_EQ(hello.substring(5, 5).length(), 0);
    EXPECT_EQ(hello.substring(-1, 2).length(), 0);
}

TEST(SkellanString, ComparisonsAndOrdering)
{
    SkellanString none, empty(""), a("a"), b("b");
    SkellanString none2;
    EXPECT_TRUE(none.equals(none2));
    EXPECT_FALSE(none.equals(empty));
    EXPECT_TRUE(a.equalsCString("a"));
    EXPECT_FALSE(none.equalsCString(""));
    EXPECT_TRUE(a.lessThan(b));
    EXPECT_FALSE(b.lessThan(a));
    EXPECT_FALSE(a.lessThan(a));
    EXPECT_TRUE(none.lessThan(a));
    EXPECT_FALSE(none.lessThan(empty));
    EXPECT_FALSE(a.lessThan(none));
}

TEST(SkellanString, CharCodeTruncateAndCase)
{
    SkellanString s("Ab\xE9");
    EXPECT_EQ(s.charCodeAt(0), 65);
    EXPECT_EQ(s.charCodeAt(2), -23);
    EXPECT_TRUE(std::isnan(s.charCodeAt(3)));
    EXPECT_TRUE(std::isnan(s.charCodeAt(-1)));
    s.toUpperCase();
    EXPECT_STREQ(s.text(), "AB\xE9");
    s.toLowerCase();
    EXPECT_STREQ(s.text(), "ab\xE9");
    s.truncate(-1);
    EXPECT_EQ(s.length(), 3);
    s.truncate(1);
    EXPECT_STREQ(s.text(), "a");
}

TEST(SkellanString, UrlEscapingAndEncoding)
{
    SkellanString s("a b-\xC3\xA9");
    EXPECT_EQ(takeText(s.urlEscapeUtf8(true)), "a%20b-%C3%A9");
    EXPECT_EQ(takeText(s.urlEscapeUtf8(false)), "a b-%C3%A9");
    SkellanString cut("x\xE2\x82");
    EXPECT_EQ(takeText(cut.urlEscapeUtf8(false)), "x%E2%82");
    SkellanString empty("");
    EXPECT_EQ(empty.urlEscapeUtf8(false), nullptr);

    SkellanString encoded("");
    encoded.appendUrlEncoded("a b&c", 8, true, true);
    EXPECT_STREQ(encoded.text(), "a+b%26c");
    encoded.assign(nullptr, -1);
    encoded.appendUrlEncoded("a b", 8, false, false);
    EXPECT_STREQ(encoded.text(), "a%20b");
}

TEST(SkellanString, CopiesAndMovesOwnTheirBytes)
{
    SkellanString original("text");
    SkellanString copy(original);
    EXPECT_NE(copy.text(), original.text());
    SkellanString moved(std::move(copy));
    EXPECT_STREQ(moved.text(), "text");
    EXPECT_EQ(copy.text(), nullptr);
    SkellanString target;
    target = original;
    EXPECT_TRUE(target.equals(original));
}

TEST(CStringFunctions, PrefixesAndSearch)
{
    EXPECT_STREQ(player::skipPrefixNoCase("ABCdef", "abc"), "def");
    EXPECT_EQ(player::skipPrefix("ab", "abc"), nullptr);
    EXPECT_EQ(player::skipPrefix(nullptr, "a"), nullptr);
    EXPECT_STREQ(player::skipLeadingSlashes("/a"), "a");
    EXPECT_STREQ(player::skipLeadingSlashes("//a"), "a");
    EXPECT_STREQ(player::skipLeadingSlashes("///a"), "/a");
    EXPECT_STREQ(player::skipLeadingSlashes("a"), "a");
    const char16_t wide[] = u"Http://x";
    EXPECT_EQ(player::skipPrefixNoCase16(wide, "hTTP:"), wide + 5);
    EXPECT_EQ(player::skipPrefix16(wide, "http"), nullptr);
    EXPECT_EQ(player::indexOfChar("abc", 'c'), 2);
    EXPECT_EQ(player::indexOfChar("abc", '\0'), -1);
    EXPECT_EQ(player::findLastChar("", 'a'), nullptr);
    EXPECT_STREQ(player::findLastChar("a/b/c", '/'), "/c");
    const char* text = "host/Path";
    EXPECT_EQ(player::findSubstring(text, ""), text);
    EXPECT_STREQ(player::findSubstringNoCase(text, "path"), "Path");
    EXPECT_EQ(player::findSubstringNoCase(text, "paths"), nullptr);
}

TEST(CStringFunctions, CaseFoldedComparison)
{
    EXPECT_TRUE(player::equalsNoCase("Utf-8", "utf-8"));
    EXPECT_FALSE(player::equalsNoCase(nullptr, nullptr));
    EXPECT_FALSE(player::equalsWithCase("Utf-8", "utf-8", true));
    EXPECT_EQ(player::compareNoCaseN("abcX", "ABCy", 3), 0);
    EXPECT_EQ(player::compareNoCaseN("a", "b", 0), 0);
    EXPECT_LT(player::compareNoCase("a", "B"), 0);
    EXPECT_GT(player::compareNoCase("\xE9", "a"), 0);
    EXPECT_NE(player::compareNoCase("\xC9", "\xE9"), 0);
}

TEST(CStringFunctions, NumbersAndHex)
{
    EXPECT_EQ(player::parseDecimalInteger("-42x"), -42);
    EXPECT_EQ(player::parseDecimalInteger("x"), 0);
    EXPECT_EQ(player::parseDecimalInteger("4294967297"), 1);
    EXPECT_EQ(player::parseDecimalInteger16(u"-7"), -7);
    std::uint8_t out = 0x55;
    EXPECT_EQ(player::parseHexByte('4', 'g', &out), 1);
    EXPECT_EQ(out, 0x55);
    EXPECT_EQ(player::parseHexByte('g', '4', &out), 0);
    EXPECT_EQ(player::parseHexByte('4', 'f', &out), 2);
    EXPECT_EQ(out, 0x4F);
    EXPECT_EQ(player::hexDigitChar(0x1C), 'C');
}

TEST(CStringFunctions, CopiesAreOwned)
{
    EXPECT_EQ(takeText(player::duplicateCString("abc")), "abc");
    EXPECT_EQ(player::duplicateCString(nullptr), nullptr);
    EXPECT_EQ(takeText(player::duplicateBytes("abcdef", 3)), "abc");
    EXPECT_EQ(takeText(player::concatCStrings("ab", "cd")), "abcd");
    EXPECT_EQ(player::concatCStrings("ab", nullptr), nullptr);
}
