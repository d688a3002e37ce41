#include "legacy/LegacyContext.h"
#include "legacy/StringRep16.h"

#include <cmath>

#include <gtest/gtest.h>

namespace legacy {
namespace {

const StringRep16* textOf(ScriptAtom value)
{
    return LegacyContext::asText(value);
}

TEST(StringRep16, ConcatenatingWithTheEmptyStringGivesTheOtherOperand)
{
    LegacyContext context(7);
    ScriptAtom abc = context.makeString(u"abc");
    ScriptAtom empty = context.emptyStringAtom();
    EXPECT_EQ(context.concat(empty, abc), abc);
    EXPECT_EQ(context.concat(abc, empty), abc);
    ScriptAtom joined = context.concat(abc, context.makeString(u"de"));
    EXPECT_NE(joined, abc);
    EXPECT_EQ(textOf(joined)->length(), 5u);
    EXPECT_EQ(textOf(joined)->units(), u"abcde");
}

TEST(StringRep16, AChainOfConcatenationsFlattensOnceOnFirstRead)
{
    LegacyContext context(7);
    ScriptAtom first = context.concat(context.makeString(u"ab"), context.makeString(u"cd"));
    ScriptAtom second = context.concat(first, context.makeString(u"ef"));
    ScriptAtom third = context.concat(second, context.concat(context.makeString(u"g"), context.makeString(u"h")));
    EXPECT_FALSE(textOf(third)->isFlat());
    const char16_t* buffer = textOf(third)->units().data();
    EXPECT_EQ(textOf(third)->units(), u"abcdefgh");
    EXPECT_TRUE(textOf(third)->isFlat());
    EXPECT_FALSE(textOf(second)->isFlat()) << "the inner nodes are copied in the same pass, not flattened themselves";
    EXPECT_EQ(textOf(third)->units().data(), buffer);
    EXPECT_EQ(textOf(second)->units(), u"abcdef");
}

TEST(StringRep16, OldAndNewContentCompareOnlyWhileAscii)
{
    StringRep16 oldAbc(u"abc", true);
    StringRep16 newAbc(u"abc", false);
    EXPECT_TRUE(StringRep16::equals(oldAbc, newAbc));
    StringRep16 oldAccent(u"\u00e9", true);
    StringRep16 newAccent(u"\u00e9", false);
    EXPECT_FALSE(StringRep16::equals(oldAccent, newAccent));
    EXPECT_TRUE(StringRep16::equals(oldAccent, StringRep16(u"\u00e9", true)));
    EXPECT_FALSE(StringRep16::equals(StringRep16(u"", false), newAbc));
    EXPECT_TRUE(StringRep16::equals(StringRep16(u"", true), StringRep16(u"", false)));
}

TEST(StringRep16, CharCodeAtPastTheEndDependsOnTheContent)
{
    StringRep16 old(u"abc", true);
    StringRep16 current(u"abc", false);
    EXPECT_EQ(old.charCodeAt(3), 0);
    EXPECT_TRUE(std::isnan(current.charCodeAt(3)));
    EXPECT_TRUE(std::isnan(old.charCodeAt(-1)));
    EXPECT_EQ(current.charCodeAt(1), 'b');
}

TEST(StringRep16, OldContentEncodesWideUnitsAsTwoBytes)
{
    StringRep16 old(u"a\x8140", true);
    EXPECT_EQ(old.newEncodedCopy(), std::string("a\x81\x40", 3));
    EXPECT_EQ(old.encodedLength(), 3u);
    EXPECT_EQ(StringRep16(u"\u00e9", false).newEncodedCopy(), "\xc3\xa9");
}

TEST(StringRep16, SeparatorNeedsAUnitAfterIt)
{
    EXPECT_EQ(StringRep16(u"a:", false).indexOfSeparator(u':', 0), -1);
    EXPECT_EQ(StringRep16(u"a:b", false).indexOfSeparator(u':', 0), 1);
    EXPECT_EQ(StringRep16(u"x:a:b", false).indexOfSeparator(u':', 2), 1);
}

TEST(StringRep16, SubstringAndRegions)
{
    LegacyContext context(7);
    ScriptAtom text = context.makeString(u"abcdef");
    EXPECT_EQ(textOf(context.substring(text, 1, 3))->units(), u"bc");
    EXPECT_EQ(textOf(context.substring(text, 2, -1))->units(), u"cdef");
    for (auto [start, end] : {std::pair{2, 2}, std::pair{4, 1}, std::pair{6, -1}})
        EXPECT_EQ(textOf(context.substring(text, start, end)), context.emptyString()) << start << "," << end;
    EXPECT_TRUE(textOf(text)->regionEquals(2, 4, StringRep16(u"cd", false)));
    EXPECT_TRUE(textOf(text)->regionEquals(6, -1, StringRep16(u"", false)));
    EXPECT_TRUE(textOf(text)->startsWithAscii("abc"));
    EXPECT_FALSE(textOf(text)->startsWithAscii("abcdefg"));
}

TEST(StringRep16, NamesCarryTheirFoldedKeyAndIndex)
{
    LegacyContext context(6);
    const StringRep16* abc = textOf(context.internUtf8Name("abc"));
    EXPECT_EQ(abc->foldedKey(), abc);
    const StringRep16* mixed = textOf(context.internUtf8Name("aBc"));
    EXPECT_EQ(mixed->foldedKey(), abc);
    const StringRep16* accented = textOf(context.internName(u"\u00c9t\u00e9"));
    const StringRep16* lower = textOf(context.internName(u"\u00e9t\u00e9"));
    EXPECT_EQ(accented->foldedKey(), lower);
    EXPECT_EQ(lower->foldedKey(), lower);

    std::int32_t index = 0;
    EXPECT_TRUE(textOf(context.internUtf8Name("12"))->arrayIndex(index));
    EXPECT_EQ(index, 12);
    EXPECT_FALSE(textOf(context.internUtf8Name("3x"))->arrayIndex(index));
}

}  // namespace
}  // namespace legacy
