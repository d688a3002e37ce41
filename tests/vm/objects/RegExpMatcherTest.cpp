#include "vm/core/String.h"
#include "vm/objects/PcreRegex.h"
#include "vm/objects/RegExpMatcher.h"

#include "support/TestCore.h"

#include "gc/GCRoot.h"

#include <memory>

#include <string>
#include <vector>

using namespace vm;

namespace {

class RegExpMatcherTest : public vmtest::CoreTest {
protected:
    // The matched strings are collected objects: the list's room is a root, and it never grows.
    struct Pieces : RegExpMatcher::Sink {
        static constexpr size_t kRoom = 64;
        explicit Pieces(gc::GC* collector)
        {
            atoms.reserve(kRoom);
            root = std::make_unique<gc::GCRoot>(collector, atoms.data(), kRoom * sizeof(Atom));
        }
        void append(Atom value) override
        {
            ASSERT_LT(atoms.size(), kRoom);
            atoms.push_back(value);
        }
        std::vector<Atom> atoms;
        std::unique_ptr<gc::GCRoot> root;
    };

    // Answers the matched text, upper-cased markers around it.
    struct Bracketer : RegExpMatcher::Replacer {
        explicit Bracketer(VMCore* core) : core(core) {}
        String* replacementFor(const Atom* args, int32_t argc) override
        {
            calls.push_back(argc);
            String* matched = reinterpret_cast<String*>(atomPointer(args[0]));
            return core->concatStrings(core->newStringLatin1("X"), matched);
        }
        VMCore* core;
        std::vector<int32_t> calls;
    };

    PcreRegex* compile(const char* pattern, int32_t options = 0)
    {
        return PcreRegex::compile(collector, pattern, options | PcreRegex::kUtf8);
    }
    String* str(const char* text) { return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text), int32_t(strlen(text))); }
    std::string text(Atom atom)
    {
        if (atom == kUndefinedAtom)
            return "<undefined>";
        return text(reinterpret_cast<String*>(atomPointer(atom)));
    }
    std::string text(String* s)
    {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i) {
            uint32_t c = s->charAt(i);
            out += c < 128 ? char(c) : '?';
        }
        return out;
    }
    std::string replace(const char* pattern, const char* subject, const char* replacement, bool global = true)
    {
        RegExpMatcher matcher(core, compile(pattern), str(subject));
        return text(matcher.replace(str(replacement), global));
    }
    std::string join(const std::vector<Atom>& atoms)
    {
        std::string out;
        for (size_t i = 0; i < atoms.size(); ++i)
            out += (i ? "|" : "") + text(atoms[i]);
        return out;
    }
    std::string split(const char* pattern, const char* subject, uint32_t limit = 0xFFFFFFFF)
    {
        Pieces pieces(collector);
        RegExpMatcher matcher(core, compile(pattern), str(subject));
        matcher.split(limit, *pattern == 0, pieces);
        return join(pieces.atoms);
    }
};

TEST_F(RegExpMatcherTest, OffsetVectorIsSizedFromTheCaptureCount)
{
    // 40 groups: more than a fixed 99-entry vector holds.
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "(a)";
    PcreRegex* regex = compile(pattern.c_str());
    EXPECT_EQ(regex->captureCount(), 40);
    RegExpMatcher matcher(core, regex, str(std::string(40, 'a').c_str()));
    ASSERT_TRUE(matcher.matchAt(0));
    EXPECT_EQ(matcher.resultCount(), 41);
    EXPECT_EQ(matcher.matchEnd(), 40);
    EXPECT_EQ(text(matcher.captureAtom(40)), "a");
}

TEST_F(RegExpMatcherTest, InvalidPatternNeverMatches)
{
    PcreRegex* regex = compile("(unclosed");
    EXPECT_FALSE(regex->isValid());
    RegExpMatcher matcher(core, regex, str("unclosed"));
    EXPECT_FALSE(matcher.matchAt(0));
    EXPECT_EQ(matcher.search(), -1);
    EXPECT_EQ(text(matcher.replace(str("x"), true)), "unclosed");
}

TEST_F(RegExpMatcherTest, OptionsAndNamedGroups)
{
    RegExpMatcher caseless(core, compile("^b.C$", PcreRegex::kCaseless | PcreRegex::kMultiline), str("a\nB\nc\nbxc"));
    EXPECT_EQ(caseless.search(), 6);
    RegExpMatcher dotAll(core, compile("a.b", PcreRegex::kDotAll), str("a\nb"));
    EXPECT_EQ(dotAll.search(), 0);
    RegExpMatcher extended(core, compile("a b # comment", PcreRegex::kExtended), str("xab"));
    EXPECT_EQ(extended.search(), 1);

    PcreRegex* named = compile("(?P<year>\\d+)-(?P<month>\\d+)?");
    ASSERT_EQ(named->namedGroupCount(), 2);
    const char* name = nullptr;
    int32_t group = named->namedGroup(1, name);
    EXPECT_STREQ(name, "year");
    EXPECT_EQ(group, 1);
    RegExpMatcher matcher(core, named, str("on 2014-"));
    ASSERT_TRUE(matcher.matchAt(0));
    EXPECT_EQ(text(matcher.captureAtom(1)), "2014");
    EXPECT_EQ(matcher.captureAtom(2), kUndefinedAtom);
}

TEST_F(RegExpMatcherTest, ReplacementEscapes)
{
    struct Case {
        const char* pattern;
        const char* subject;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"(b)", "abc", "[$1]", "a[b]c"},
        {"(b)", "abc", "[$2]", "a[$2]c"},
        {"b", "abc", "$$-$&-$`-$'", "a$-b-a-cc"},
        {"b", "abc", "$0$", "a$0$c"},
        {"b", "abc", "$x", "a$xc"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$10", "j"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi", "$10", "a0"},
        {"(a)(b)", "ab", "$01$02", "ab"},
        {"(a)|(b)", "b", "[$1]", "[]"},
        {"", "abc", "-", "-a-b-c-"},
        {"", "", "-", "-"},
        {"x*", "abc", "-", "-a-b-c-"},
        {"é", "aébé", "e", "aebe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replace(c.pattern, c.subject, c.replacement), c.expected) << c.pattern << " " << c.replacement;
    EXPECT_EQ(replace("b", "abab", "-", false), "a-ab");
}

TEST_F(RegExpMatcherTest, ReplaceWithFunctionSkipsTheEnd)
{
    Bracketer bracketer(core);
    RegExpMatcher empty(core, compile(""), str("abc"));
    EXPECT_EQ(text(empty.replace(bracketer, true)), "XaXbXc");
    EXPECT_EQ(bracketer.calls.size(), 3u);
    RegExpMatcher nothing(core, compile(""), str(""));
    EXPECT_EQ(text(nothing.replace(bracketer, true)), "");
    bracketer.calls.clear();
    RegExpMatcher groups(core, compile("(b)(x)?"), str("abcb"));
    EXPECT_EQ(text(groups.replace(bracketer, true)), "aXbcXb");
    // PCRE counts no trailing group that did not take part.
    EXPECT_EQ(bracketer.calls, (std::vector<int32_t> {4, 4}));
}

TEST_F(RegExpMatcherTest, Split)
{
    EXPECT_EQ(split("", "abc"), "a|b|c");
    EXPECT_EQ(split(",", "a,b,"), "a|b|");
    EXPECT_EQ(split(",", "a,b,c", 2), "a|b");
    EXPECT_EQ(split("(,)", "a,b"), "a|,|b");
    EXPECT_EQ(split("(,)|(;)", "a;b"), "a|<undefined>|;|b");
    EXPECT_EQ(split("x*", "abc"), "abc");
    EXPECT_EQ(split("", "aé"), "a|?");
}

TEST_F(RegExpMatcherTest, GlobalMatchAndLastIndex)
{
    Pieces pieces(collector);
    int32_t lastIndex = 0;
    RegExpMatcher words(core, compile("[a-z]+"), str("ab cd ef"));
    words.matchAll(lastIndex, pieces);
    EXPECT_EQ(join(pieces.atoms), "ab|cd|ef");
    EXPECT_EQ(lastIndex, 1);
    lastIndex = 5;
    pieces.atoms.clear();
    words.matchAll(lastIndex, pieces);
    EXPECT_EQ(lastIndex, 0);

    pieces.atoms.clear();
    lastIndex = 0;
    RegExpMatcher empty(core, compile("x*"), str("abc"));
    empty.matchAll(lastIndex, pieces);
    EXPECT_TRUE(pieces.atoms.empty());

    RegExpMatcher wide(core, compile("b"), str("ééb"));
    EXPECT_EQ(wide.search(), 2);
    EXPECT_EQ(wide.charIndexOf(wide.byteLength()), 3);
    EXPECT_EQ(wide.byteOffsetOf(3), wide.byteLength());
}

} // namespace
