#include "BuiltinFixture.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <string>

namespace builtintest {

namespace {

using vm::Atom;

class StringClassTest : public BuiltinTest {
protected:
    vm::ClassClosure* stringClass() { return toplevel->getClass(vm::kClassString); }

    Atom regExp(const char* pattern, const char* flags = "")
    {
        return construct(vm::kClassRegExp, {str(pattern), str(flags)});
    }

    // The elements of an Array joined by "|".
    std::string joined(Atom array)
    {
        std::string out;
        int32_t length = core->atomToInt32(get(array, "length"));
        for (int32_t i = 0; i < length; ++i)
            out += (i ? "|" : "") + text(get(array, std::to_string(i).c_str()));
        return out;
    }
};

TEST_F(StringClassTest, ClassConstantAndFromCharCode)
{
    Atom string = stringClass()->toAtom();
    EXPECT_EQ(get(string, "length"), vm::integerAtom(1));
    EXPECT_EQ(text(call(string, "fromCharCode", {})), "");
    EXPECT_EQ(text(call(string, "fromCharCode", {num(65), num(66)})), "AB");
    EXPECT_EQ(text(call(string, "fromCharCode", {num(65 + 65536)})), "A");
    Atom wide = call(string, "fromCharCode", {num(0x3A9), num(-1)});
    ASSERT_EQ(vm::atomKind(wide), vm::kStringTag);
    vm::String* units = static_cast<vm::String*>(vm::atomPointer(wide));
    ASSERT_EQ(units->length(), 2);
    EXPECT_EQ(units->charAt(0), 0x3A9u);
    EXPECT_EQ(units->charAt(1), 0xFFFFu);
    EXPECT_EQ(text(qs3(string, "fromCharCode", {num(104), num(105)})), "hi");
}

TEST_F(StringClassTest, MethodsOnStringsAndOnAnyThis)
{
    Atom hello = str("hello");
    EXPECT_EQ(get(hello, "length"), vm::integerAtom(5));
    EXPECT_EQ(text(qs3(hello, "charAt", {num(1)})), "e");
    EXPECT_EQ(number(qs3(hello, "charCodeAt", {num(NAN)})), 'h');
    EXPECT_TRUE(std::isnan(number(qs3(hello, "charCodeAt", {num(5)}))));
    EXPECT_EQ(text(qs3(hello, "substr", {num(0), num(-3)})), "he");
    EXPECT_EQ(text(qs3(hello, "slice", {num(-3)})), "llo");
    EXPECT_EQ(text(qs3(hello, "substring", {num(4), num(1)})), "ell");
    EXPECT_EQ(qs3(hello, "lastIndexOf", {str("l")}), vm::integerAtom(3));
    EXPECT_EQ(qs3(str("a null"), "indexOf", {vm::kNullObjectAtom}), vm::integerAtom(2));
    EXPECT_EQ(qs3(str("undefined"), "indexOf", {}), vm::integerAtom(0));
    EXPECT_EQ(text(qs3(str("A\xC9"), "toLocaleLowerCase", {})), "a\xE9");
    EXPECT_EQ(text(qs3(hello, "toLocaleUpperCase", {})), "HELLO");
    EXPECT_EQ(qs3(str("b"), "localeCompare", {str("a")}), vm::integerAtom(1));
    EXPECT_EQ(text(qs3(hello, "concat", {num(1), vm::kNullObjectAtom, vm::kUndefinedAtom})), "hello1nullundefined");
    EXPECT_EQ(qs3(hello, "toString", {}), hello);
    EXPECT_EQ(qs3(hello, "valueOf", {}), hello);

    // The prototype functions convert this to a String first.
    EXPECT_EQ(callPrototype(vm::kClassString, "indexOf", num(12345), {str("3")}), vm::integerAtom(2));
    EXPECT_EQ(text(callPrototype(vm::kClassString, "concat", num(7), {num(1), vm::kNullObjectAtom})), "71null");
    EXPECT_EQ(text(callPrototype(vm::kClassString, "charAt", vm::kTrueAtom, {num(1)})), "r");
    EXPECT_EQ(text(call(hello, "substr", {num(1), num(3)})), "ell");
    EXPECT_EQ(call(hello, "search", {str("l+")}), vm::integerAtom(2));
}

TEST_F(StringClassTest, ToStringAndValueOfCheckTheirReceiver)
{
    Atom prototype = prototypeOf(vm::kClassString)->toAtom();
    for (const char* name : {"toString", "valueOf"}) {
        EXPECT_EQ(text(callPrototype(vm::kClassString, name, prototype, {})), "") << name;
        EXPECT_EQ(text(callPrototype(vm::kClassString, name, str("x"), {})), "x") << name;
        std::string error = thrown([&] { callPrototype(vm::kClassString, name, num(5), {}); });
        EXPECT_NE(error.find("Error #1004"), std::string::npos) << name;
    }
    EXPECT_EQ(get(prototype, "toLowerCase"), get(prototype, "toLocaleLowerCase"));
    EXPECT_EQ(get(prototype, "toUpperCase"), get(prototype, "toLocaleUpperCase"));
    EXPECT_NE(get(prototype, "toLowerCase"), get(prototype, "toUpperCase"));
    EXPECT_EQ(prototypeOf(vm::kClassString)->nextNameIndex(0), 0);
}

TEST_F(StringClassTest, SplitThroughTheLayer)
{
    Atom s = str("a,b,");
    EXPECT_EQ(joined(qs3(s, "split", {str(",")})), "a|b|");
    EXPECT_EQ(joined(qs3(s, "split", {str(","), vm::kNullObjectAtom})), "a|b|");
    EXPECT_EQ(joined(qs3(s, "split", {str(","), vm::kUndefinedAtom})), "a|b|");
    EXPECT_EQ(get(qs3(s, "split", {str(","), num(0)}), "length"), vm::integerAtom(0));
    EXPECT_EQ(joined(qs3(str("abc"), "split", {str(""), num(2)})), "a|b");
    EXPECT_EQ(joined(callPrototype(vm::kClassString, "split", num(10203), {str("0")})), "1|2|3");
    EXPECT_EQ(joined(qs3(str("a1b22c"), "split", {regExp("\\d+")})), "a|b|c");
    EXPECT_EQ(joined(qs3(str("a1b2c"), "split", {regExp("(\\d)")})), "a|1|b|2|c");
    EXPECT_EQ(joined(qs3(str("abc"), "split", {regExp("")})), "a|b|c");
    EXPECT_EQ(get(qs3(str(""), "split", {str(",")}), "length"), vm::integerAtom(1));
}

TEST_F(StringClassTest, MatchAndSearch)
{
    Atom s = str("a1b22");
    EXPECT_EQ(joined(qs3(s, "match", {regExp("\\d+", "g")})), "1|22");
    Atom first = qs3(s, "match", {str("b(2)")});
    EXPECT_EQ(joined(first), "b2|2");
    EXPECT_EQ(get(first, "index"), vm::integerAtom(2));
    EXPECT_EQ(qs3(s, "match", {regExp("x")}), vm::kNullObjectAtom);
    EXPECT_EQ(get(qs3(s, "match", {regExp("x", "g")}), "length"), vm::integerAtom(0));
    EXPECT_EQ(qs3(s, "search", {str("2")}), vm::integerAtom(3));
    EXPECT_EQ(qs3(s, "search", {regExp("B", "i")}), vm::integerAtom(2));
    EXPECT_EQ(qs3(s, "search", {regExp("x")}), vm::integerAtom(-1));
    EXPECT_EQ(callPrototype(vm::kClassString, "search", num(1.5), {str("\\.")}), vm::integerAtom(1));
}

TEST_F(StringClassTest, ReplaceWithTextsEscapesAndFunctions)
{
    // A text pattern: the first occurrence, the replacement taken literally.
    EXPECT_EQ(text(qs3(str("aXbXc"), "replace", {str("X"), str("-")})), "a-bXc");
    EXPECT_EQ(text(qs3(str("aXb"), "replace", {str("X"), str("[$&]")})), "a[$&]b");
    EXPECT_EQ(text(qs3(str("abc"), "replace", {str("x"), str("-")})), "abc");

    const struct {
        const char* subject;
        const char* pattern;
        const char* flags;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"a1b2", "(\\w)(\\d)", "g", "$2$1", "1a2b"},
        {"abc", "b", "", "[$`|$&|$']", "a[a|b|c]c"},
        {"abc", "b", "", "$$", "a$c"},
        {"abc", "(b)", "", "$2", "a$2c"},
        {"abc", "(b)", "", "$01", "abc"},
        {"abc", "(b)", "", "$0", "a$0c"},
        {"abc", "", "g", "-", "-a-b-c-"},
        {"", "", "g", "-", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(qs3(str(c.subject), "replace", {regExp(c.pattern, c.flags), str(c.replacement)})), c.result)
            << c.pattern << " " << c.replacement;

    // A function replacement gets the match, the captures, the position and the subject; called
    // without a receiver, the prototype's concat starts from the global object.
    Atom concat = get(prototypeOf(vm::kClassString)->toAtom(), "concat");
    EXPECT_EQ(text(qs3(str("a1b2"), "replace", {regExp("(\\w)(\\d)", "g"), concat})),
              "[object global]a1a10a1b2[object global]b2b22a1b2");
    EXPECT_EQ(text(qs3(str("aXb"), "replace", {str("X"), concat})), "a[object global]X1aXbb");
    EXPECT_EQ(text(callPrototype(vm::kClassString, "replace", num(121), {regExp("1", "g"), str("x")})), "x2x");
}

} // namespace

} // namespace builtintest
