#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/StringNatives.h"

#include "support/TestCore.h"

#include <cmath>
#include <string>
#include <vector>

using namespace vm;

namespace {

class StringNativesTest : public vmtest::CoreTest {
protected:
    struct Pieces : RegExpMatcher::Sink {
        void append(Atom value) override { atoms.push_back(value); }
        std::vector<Atom> atoms;
    };

    String* str(const char* text) { return core->newStringLatin1(text); }
    static std::string text(String* s)
    {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i)
            out += char(s->charAt(i));
        return out;
    }
    std::string split(const char* s, const char* separator, uint32_t limit = 0xFFFFFFFF)
    {
        Pieces pieces;
        StringNatives::splitText(str(s), str(separator), limit, pieces);
        std::string out;
        for (size_t i = 0; i < pieces.atoms.size(); ++i)
            out += (i ? "|" : "") + text(reinterpret_cast<String*>(atomPointer(pieces.atoms[i])));
        return out;
    }
};

TEST_F(StringNativesTest, FromCharCodeKeepsTheLowSixteenBits)
{
    Atom args[] = {core->intToAtom(65), core->intToAtom(0x10041), core->doubleToAtom(66.9)};
    String* s = StringNatives::fromCharCode(core, args, 3);
    EXPECT_EQ(text(s), "AAB");
    EXPECT_TRUE(s->is8Bit());
    Atom wide[] = {core->intToAtom(0x4E2D), core->intToAtom(0xE9)};
    String* w = StringNatives::fromCharCode(core, wide, 2);
    ASSERT_EQ(w->length(), 2);
    EXPECT_EQ(w->charAt(0), 0x4E2Du);
    EXPECT_EQ(w->charAt(1), 0xE9u);
    EXPECT_EQ(StringNatives::fromCharCode(core, nullptr, 0)->length(), 0);

    Atom one[] = {core->intToAtom(0x10000 + 'z')};
    EXPECT_EQ(StringNatives::fromCharCode(core, one, 1), core->oneCharString('z')) << "one ASCII unit is shared";
    Atom latin[] = {core->intToAtom(0xE9)};
    String* e = StringNatives::fromCharCode(core, latin, 1);
    ASSERT_EQ(e->length(), 1);
    EXPECT_TRUE(e->is8Bit());
    EXPECT_EQ(e->charAt(0), 0xE9u);
    // More codes than a call usually passes, the last one wide.
    std::vector<Atom> many(100, core->intToAtom('x'));
    many.back() = core->intToAtom(0x263A);
    String* m = StringNatives::fromCharCode(core, many.data(), int32_t(many.size()));
    ASSERT_EQ(m->length(), 100);
    EXPECT_FALSE(m->is8Bit());
    EXPECT_EQ(m->charAt(98), uint32_t('x'));
    EXPECT_EQ(m->charAt(99), 0x263Au);
}

TEST_F(StringNativesTest, SearchPositions)
{
    const double nan = std::nan("");
    String* s = str("abcabc");
    String* bc = str("bc");
    EXPECT_EQ(StringNatives::indexOf(s, bc, -5), 1);
    EXPECT_EQ(StringNatives::indexOf(s, bc, 2), 4);
    EXPECT_EQ(StringNatives::indexOf(s, bc, nan), 1);
    EXPECT_EQ(StringNatives::indexOf(s, str(""), 99), 6);
    EXPECT_EQ(StringNatives::lastIndexOf(s, bc, -1), -1);
    EXPECT_EQ(StringNatives::lastIndexOf(s, str("ab"), -0.5), 0);
    EXPECT_EQ(StringNatives::lastIndexOf(s, bc, nan), 4);
    EXPECT_EQ(StringNatives::lastIndexOf(s, bc, 3.7), 1);
    EXPECT_EQ(StringNatives::indexOfInt(s, bc, 2), 4);
    EXPECT_EQ(StringNatives::lastIndexOfInt(s, bc, 3), 1);
}

TEST_F(StringNativesTest, CharacterAccess)
{
    const double nan = std::nan("");
    String* a = str("a");
    EXPECT_EQ(StringNatives::charCodeAt(a, nan), 'a');
    EXPECT_TRUE(std::isnan(StringNatives::charCodeAt(a, 1)));
    EXPECT_TRUE(std::isnan(StringNatives::charCodeAt(a, -1)));
    EXPECT_EQ(text(StringNatives::charAt(a, -1)), "");
    EXPECT_EQ(text(StringNatives::charAt(str("xyz"), 1.9)), "y");
    EXPECT_EQ(StringNatives::charAt(str("xyz"), 0), core->oneCharString('x'));
}

TEST_F(StringNativesTest, Substrings)
{
    const double nan = std::nan("");
    String* hello = str("hello");
    struct Case {
        String* (*f)(String*, double, double);
        double a, b;
        const char* expected;
    } cases[] = {
        {StringNatives::slice, 1, 3, "el"},
        {StringNatives::slice, -3, -1, "ll"},
        {StringNatives::slice, 3, 1, ""},
        {StringNatives::slice, nan, 99, "hello"},
        {StringNatives::substring, 3, 1, "el"},
        {StringNatives::substring, -5, nan, ""},
        {StringNatives::substring, 2, INFINITY, "llo"},
        {StringNatives::substr, 0, -3, "he"},
        {StringNatives::substr, -3, 2, "ll"},
        {StringNatives::substr, 1, 2147483647, "ello"},
        {StringNatives::substr, 1, nan, ""},
        {StringNatives::substr, 1, INFINITY, "ello"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.f(hello, c.a, c.b)), c.expected) << c.a << " " << c.b;
}

TEST_F(StringNativesTest, LocaleCompare)
{
    EXPECT_LT(StringNatives::localeCompare(str("a"), str("b")->toAtom()), 0);
    EXPECT_GT(StringNatives::localeCompare(str("b"), str("a")->toAtom()), 0);
    EXPECT_EQ(StringNatives::localeCompare(str("ab"), str("ab")->toAtom()), 0);
    EXPECT_LT(StringNatives::localeCompare(str("a"), str("ab")->toAtom()), 0);
    const uint16_t newer = uint16_t(1u << CompatibilityFlags::kNewerLocaleCompare);
    core->defaultCompatibility->word16 &= uint16_t(~newer);
    EXPECT_EQ(StringNatives::localeCompare(str(""), kUndefinedAtom), 1);
    EXPECT_EQ(StringNatives::localeCompare(str("x"), kNullObjectAtom), 0);
    core->defaultCompatibility->word16 |= newer;
    EXPECT_LT(StringNatives::localeCompare(str(""), kUndefinedAtom), 0);
    EXPECT_EQ(StringNatives::localeCompare(str("null"), kNullObjectAtom), 0);
}

TEST_F(StringNativesTest, ReplaceTheFirstOccurrenceLiterally)
{
    EXPECT_EQ(text(StringNatives::replaceText(core, str("aXbXc"), str("X"), str("-"), nullptr)), "a-bXc");
    EXPECT_EQ(text(StringNatives::replaceText(core, str("aXb"), str("X"), str("$&$1"), nullptr)), "a$&$1b");
    String* same = str("abc");
    EXPECT_EQ(StringNatives::replaceText(core, same, str("z"), str("-"), nullptr), same);

    struct Recorder : RegExpMatcher::Replacer {
        String* replacementFor(const Atom* args, int32_t argc) override
        {
            count = argc;
            position = atomIntegerValue(args[1]);
            return result;
        }
        String* result = nullptr;
        int32_t count = 0;
        int64_t position = -1;
    } recorder;
    recorder.result = str("<>");
    EXPECT_EQ(text(StringNatives::replaceText(core, str("abcbc"), str("bc"), nullptr, &recorder)), "a<>bc");
    EXPECT_EQ(recorder.count, 3);
    EXPECT_EQ(recorder.position, 1);
}

TEST_F(StringNativesTest, Split)
{
    EXPECT_EQ(split("a,b,", ","), "a|b|");
    EXPECT_EQ(split("abc", "", 2), "a|b");
    EXPECT_EQ(split("abc", ""), "a|b|c");
    EXPECT_EQ(split("a,b,c", ",", 2), "a|b");
    EXPECT_EQ(split("a,b", ",", 0), "");
    EXPECT_EQ(split("", ","), "");
    Pieces pieces;
    StringNatives::splitText(str(""), str(","), 5, pieces);
    EXPECT_EQ(pieces.atoms.size(), 1u);
    EXPECT_EQ(split("a::b", "::"), "a|b");
    EXPECT_EQ(split("abc", "x"), "abc");
}

} // namespace
