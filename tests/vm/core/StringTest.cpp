#include "vm/core/RCList.h"
#include "vm/core/String.h"

#include "support/TestCore.h"

#include <bit>
#include <string>

using vm::String;

namespace {
class StringTest : public vmtest::CoreTest {
protected:
    String* latin1(const char* text) { return core->newStringLatin1(text); }
    String* utf16(const std::u16string& text) { return core->createStringUTF16(text.data(), int32_t(text.size()), 1, false, false); }
    String* utf8(const std::string& bytes, bool strict = false)
    {
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), strict);
    }
    std::u16string units(const String* s)
    {
        std::u16string result;
        for (int32_t i = 0; i < s->length(); ++i)
            result += char16_t(s->charAt(i));
        return result;
    }
};
} // namespace

TEST_F(StringTest, WidthsHashCompareAndConvertAlike)
{
    const char* texts[] = {"", "a", "hello world", "caf\xe9", "0123456789", "longer text with spaces"};
    for (const char* text : texts) {
        String* narrow = latin1(text);
        std::u16string wideUnits;
        for (const char* p = text; *p; ++p)
            wideUnits += char16_t(uint8_t(*p));
        String* wide = utf16(wideUnits);
        ASSERT_EQ(wide->width(), String::k16) << text;
        EXPECT_EQ(narrow->hashCode(), wide->hashCode()) << text;
        EXPECT_EQ(narrow->hashCode(), String::hashLatin1(text, -1));
        EXPECT_EQ(wide->hashCode(), String::hashUTF16(wideUnits.data(), int32_t(wideUnits.size())));
        EXPECT_TRUE(narrow->equals(wide));
        EXPECT_EQ(narrow->compare(wide), 0);
        EXPECT_EQ(std::bit_cast<uint64_t>(narrow->toNumber()), std::bit_cast<uint64_t>(wide->toNumber())) << text;
        EXPECT_EQ(core->internString(narrow), core->internString(wide));
    }
    EXPECT_EQ(String::hashDecimal(0), 48);
    EXPECT_EQ(String::hashDecimal(4294967295u), String::hashLatin1("4294967295", -1));
}

TEST_F(StringTest, AppendingNeverOverwritesASharedTail)
{
    String* a = core->newStringLatin1("abc");
    String* grown = String::append(a, latin1("d"));
    String* b = String::append(grown, core->newStringLatin1("x"));
    String* c = String::append(grown, core->newStringLatin1("y"));
    EXPECT_TRUE(b->equalsLatin1("abcdx"));
    EXPECT_TRUE(c->equalsLatin1("abcdy"));
    EXPECT_TRUE(grown->equalsLatin1("abcd"));

    // The most recent string keeps growing in its master's buffer.
    String* s = core->emptyString();
    for (int i = 0; i < 1000; ++i) {
        char c = char('a' + i % 26);
        s = String::appendChars(s, &c, 1, String::k8);
    }
    ASSERT_EQ(s->length(), 1000);
    EXPECT_EQ(s->kind(), String::kDependent);
    EXPECT_EQ(s->charAt(999), uint32_t('a' + 999 % 26));
    char16_t euro = 0x20AC;
    String* wide = String::appendChars(s, &euro, 1, String::k16);
    EXPECT_EQ(wide->width(), String::k16);
    EXPECT_EQ(wide->charAt(1000), 0x20ACu);
    EXPECT_EQ(wide->charAt(0), uint32_t('a'));
}

TEST_F(StringTest, AppendsSurviveCollections)
{
    vm::RCList<String> holder(collector);
    holder.add(core->emptyString());
    for (int i = 0; i < 20000; ++i) {
        char c = char('a' + i % 26);
        holder.set(0, String::appendChars(holder.get(0), &c, 1, String::k8));
        // Incremental steps exercise the barriers of the growing strings.
        if (i % 500 == 0)
            collector->collectionWork();
        if (i % 5000 == 0)
            collector->collect(true, true);
    }
    String* s = holder.get(0);
    ASSERT_EQ(s->length(), 20000);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(s->charAt(i), uint32_t('a' + i % 26)) << i;
}

TEST_F(StringTest, CreationFromUtf8AndUtf16)
{
    EXPECT_EQ(utf8("a\x80z", true), nullptr);
    String* lenient = utf8("a\x80z");
    ASSERT_NE(lenient, nullptr);
    EXPECT_EQ(units(lenient), (std::u16string {u'a', 0x80, u'z'}));
    EXPECT_EQ(lenient->width(), String::k8);

    String* withFF = utf8("\xc3\xbf");
    EXPECT_EQ(withFF->width(), String::k16);
    EXPECT_EQ(withFF->charAt(0), 0xFFu);
    String* eacute = utf8("\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(eacute->width(), String::k8);
    EXPECT_EQ(units(eacute), u"\u00e9t\u00e9");
    String* pair = utf8("\xf0\x9f\x98\x80!");
    EXPECT_EQ(units(pair), (std::u16string {0xD83D, 0xDE00, u'!'}));

    const char16_t latin[] = {0x41, 0xE9};
    String* narrow = core->newStringUTF16(latin, 2);
    EXPECT_EQ(narrow->width(), String::k8);
    EXPECT_FALSE(narrow->isAscii());
    const char16_t lone[] = {0xD800, u'a'};
    EXPECT_EQ(core->newStringUTF16(lone, 2, true), nullptr);
    EXPECT_EQ(core->newStringUTF16(lone, 2, false)->width(), String::k16);

    const char16_t swapped[] = {0x4100, 0x4200};
    EXPECT_TRUE(core->newStringUTF16Ordered(false, swapped, 2, false)->equalsLatin1("AB"));
    EXPECT_EQ(core->newStringLatin1("x"), core->oneCharString('x'));
    EXPECT_EQ(core->newStringLatin1(""), core->emptyString());
}

TEST_F(StringTest, CompareAndSearch)
{
    EXPECT_EQ(core->emptyString()->compare(core->emptyString()), 0);
    EXPECT_EQ(latin1("abc")->compare(core->emptyString()), -1);
    EXPECT_EQ(latin1("ab")->compare(latin1("abc")), 1);
    EXPECT_LT(latin1("b")->compare(latin1("a")), 0);
    EXPECT_EQ(latin1("xyz")->compare(latin1("--xyz"), 2, 3), 0);

    String* hay = latin1("abcabc");
    EXPECT_EQ(hay->indexOf(latin1("bc")), 1);
    EXPECT_EQ(hay->indexOf(latin1("bc"), 2), 4);
    EXPECT_EQ(hay->indexOf(latin1("zz")), -1);
    EXPECT_EQ(hay->indexOf(core->emptyString(), 99), 6);
    EXPECT_EQ(hay->lastIndexOf(latin1("bc")), 4);
    EXPECT_EQ(hay->lastIndexOf(latin1("bc"), 3), 1);
    EXPECT_EQ(hay->lastIndexOf(latin1("a"), -1), -1);
    EXPECT_EQ(hay->indexOfLatin1("ca", -1, 0, 6), 2);
    EXPECT_EQ(hay->indexOfCharCode('c', 3, 6), 5);
    EXPECT_EQ(hay->indexOfCharCode('c', 3, 3), -1);
    EXPECT_TRUE(hay->matchesLatin1AtIgnoreCase("CAB", -1, 2));
    EXPECT_FALSE(hay->matchesLatin1At("a", -1, 6));
    EXPECT_TRUE(latin1(" \t\r\n")->isWhitespace());
    EXPECT_TRUE(core->emptyString()->isWhitespace());
}

TEST_F(StringTest, NumericForms)
{
    uint32_t index = 0;
    EXPECT_FALSE(latin1("4294967295")->getArrayIndex(index));
    EXPECT_TRUE(latin1("4294967294")->getArrayIndex(index));
    EXPECT_EQ(index, 4294967294u);
    EXPECT_TRUE(latin1("0")->getArrayIndex(index));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(latin1("01")->getArrayIndex(index));
    EXPECT_EQ(latin1("268435455")->getIntAtom(), vm::integerAtom(268435455));
    EXPECT_EQ(latin1("268435456")->getIntAtom(), 0u);
    String* cached = latin1("12345");
    EXPECT_EQ(cached->getIntAtom(), vm::integerAtom(12345));
    EXPECT_TRUE(cached->flags() & String::kIntCachedFlag);
    EXPECT_TRUE(cached->getArrayIndex(index));
    EXPECT_EQ(index, 12345u);
}

TEST_F(StringTest, SubstringsShareTheirMaster)
{
    String* text = latin1("hello, world");
    String* world = text->substring(7, 12);
    EXPECT_EQ(world->kind(), String::kDependent);
    EXPECT_EQ(world->master(), text);
    String* orl = world->substring(1, 4);
    EXPECT_EQ(orl->master(), text);
    EXPECT_TRUE(orl->equalsLatin1("orl"));
    EXPECT_EQ(text->substring(0, 99), text);
    EXPECT_EQ(text->substring(5, 2), core->emptyString());
    EXPECT_EQ(text->substring(4, 5), core->oneCharString('o'));
    EXPECT_TRUE(text->substr(-5, 3)->equalsLatin1("wor"));
    EXPECT_TRUE(text->slice(-5, -1)->equalsLatin1("worl"));
    EXPECT_TRUE(text->slice(3, 1)->isEmpty());
    orl->makeOwn();
    EXPECT_EQ(orl->kind(), String::kOwnBuffer);
    EXPECT_TRUE(orl->equalsLatin1("orl"));
    // The new buffer's block has room past the text: appends grow into it.
    ASSERT_GT(orl->spareCapacity(), 0);
    String* orld = String::append(orl, latin1("d"));
    EXPECT_EQ(orld->master(), orl);
    EXPECT_TRUE(orld->equalsLatin1("orld"));
}

TEST_F(StringTest, CaseMapping)
{
    String* digits = latin1("0123");
    EXPECT_EQ(digits->toUpperCase(), digits);
    EXPECT_TRUE(latin1("Hello")->toUpperCase()->equalsLatin1("HELLO"));
    EXPECT_TRUE(latin1("\xc0\xc9")->toLowerCase()->equalsLatin1("\xe0\xe9"));
    String* yUmlaut = latin1("\xff")->toUpperCase();
    EXPECT_EQ(yUmlaut->width(), String::k16);
    EXPECT_EQ(yUmlaut->charAt(0), 0x178u);
    EXPECT_EQ(latin1("\xb5")->toUpperCase()->charAt(0), 0x39Cu);
    EXPECT_EQ(units(utf16(u"\u03b1\u0436\u0561\uff41\u24d0\u2170\u1f00")->toUpperCase()),
              u"\u0391\u0416\u0531\uff21\u24b6\u2160\u1f08");
    EXPECT_EQ(units(utf16(u"\u10a0\u0400")->toLowerCase()), u"\u10d0\u0450");
    const std::u16string unmapped {0xDF, 0xD801, 0xDC00};
    EXPECT_EQ(units(utf16(unmapped)->toUpperCase()), unmapped);
}
