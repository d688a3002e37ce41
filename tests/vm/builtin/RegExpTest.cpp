#include "BuiltinFixture.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"


namespace builtintest {

namespace {

using vm::Atom;

class RegExpTest : public BuiltinTest {
protected:
    vm::ClassClosure* regExpClass() { return toplevel->getClass(vm::kClassRegExp); }

    std::string flagsOf(Atom regExp)
    {
        std::string flags;
        for (const char* name : {"global", "ignoreCase", "multiline", "dotall", "extended"})
            flags += get(regExp, name) == vm::kTrueAtom ? name[0] : '-';
        return flags;
    }
};

TEST_F(RegExpTest, FlagLettersAndFlagsInsideThePattern)
{
    EXPECT_EQ(flagsOf(construct(vm::kClassRegExp, {str("a"), str("gimsx")})), "gimde");
    EXPECT_EQ(flagsOf(construct(vm::kClassRegExp, {str("a"), str("gg q")})), "g----");
    EXPECT_EQ(flagsOf(construct(vm::kClassRegExp, {str("a"), vm::kNullObjectAtom})), "-----");

    Atom slashed = construct(vm::kClassRegExp, {str("/ab/gi")});
    EXPECT_EQ(flagsOf(slashed), "gi---");
    EXPECT_EQ(text(get(slashed, "source")), "/ab/gi");
    EXPECT_EQ(qs3(slashed, "test", {str("x /AB/GI")}), vm::kTrueAtom);
    EXPECT_EQ(qs3(slashed, "test", {str("ab")}), vm::kFalseAtom);
    EXPECT_EQ(flagsOf(construct(vm::kClassRegExp, {str("a\\/b/g")})), "-----");

    Atom flagged = construct(vm::kClassRegExp, {str("a"), str("xsmig")});
    EXPECT_EQ(text(callPrototype(vm::kClassRegExp, "toString", flagged, {})), "/a/gimsx");
    EXPECT_EQ(text(callPrototype(vm::kClassRegExp, "toString", construct(vm::kClassRegExp, {}), {})), "//");
    Atom prototype = prototypeOf(vm::kClassRegExp)->toAtom();
    EXPECT_EQ(text(callPrototype(vm::kClassRegExp, "toString", prototype, {})), "/(?:)/");
}

TEST_F(RegExpTest, CopiesAndCalls)
{
    Atom re = construct(vm::kClassRegExp, {str("b"), str("g")});
    EXPECT_NE(qs3(re, "exec", {str("abc")}), vm::kNullObjectAtom);
    EXPECT_EQ(get(re, "lastIndex"), vm::integerAtom(2));

    for (Atom copy : {construct(vm::kClassRegExp, {re}), construct(vm::kClassRegExp, {re, vm::kUndefinedAtom})}) {
        EXPECT_NE(copy, re);
        EXPECT_EQ(get(copy, "lastIndex"), vm::integerAtom(0));
        EXPECT_EQ(flagsOf(copy), "g----");
        EXPECT_EQ(text(get(copy, "source")), "b");
    }
    EXPECT_NE(thrown([&] { construct(vm::kClassRegExp, {re, str("g")}); }).find("Error #1100"), std::string::npos);

    EXPECT_EQ(callClass(vm::kClassRegExp, {re}), re);
    EXPECT_NE(callClass(vm::kClassRegExp, {str("a")}), callClass(vm::kClassRegExp, {str("a")}));
    EXPECT_NE(thrown([&] { callClass(vm::kClassRegExp, {re, str("i")}); }).find("Error #1100"), std::string::npos);
}

TEST_F(RegExpTest, ExecAndTestThroughTheLayer)
{
    EXPECT_EQ(qs3(construct(vm::kClassRegExp, {str("(")}), "test", {str("(")}), vm::kFalseAtom);

    Atom global = construct(vm::kClassRegExp, {str("o"), str("g")});
    Atom first = qs3(global, "exec", {str("foo")});
    EXPECT_EQ(get(first, "index"), vm::integerAtom(1));
    EXPECT_NE(qs3(global, "exec", {str("foo")}), vm::kNullObjectAtom);
    EXPECT_EQ(qs3(global, "exec", {str("foo")}), vm::kNullObjectAtom);
    EXPECT_EQ(get(global, "lastIndex"), vm::integerAtom(0));
    for (int32_t start : {-1, 4}) {
        toplevel->setPublicProperty(global, core->internConstantString("lastIndex"), vm::integerAtom(start));
        EXPECT_EQ(callPrototype(vm::kClassRegExp, "exec", global, {str("foo")}), vm::kNullObjectAtom) << start;
        EXPECT_EQ(get(global, "lastIndex"), vm::integerAtom(0));
    }

    // The QS3 exec takes a String: null is the text "null"; the prototype's converts any value.
    Atom word = construct(vm::kClassRegExp, {str("^(null|undefined|)$")});
    EXPECT_EQ(text(get(qs3(word, "exec", {vm::kNullObjectAtom}), "0")), "null");
    EXPECT_EQ(text(get(callPrototype(vm::kClassRegExp, "exec", word, {vm::kUndefinedAtom}), "0")), "undefined");
    EXPECT_EQ(text(get(qs3(word, "exec", {}), "0")), "");
    EXPECT_EQ(text(get(callPrototype(vm::kClassRegExp, "exec", word, {}), "0")), "");
    EXPECT_EQ(callPrototype(vm::kClassRegExp, "test", word, {vm::kNullObjectAtom}), vm::kTrueAtom);

    Atom named = qs3(construct(vm::kClassRegExp, {str("(?P<year>[0-9]+)")}), "exec", {str("in 2015")});
    EXPECT_EQ(text(get(named, "year")), "2015");
    EXPECT_EQ(text(get(named, "1")), "2015");
    Atom unnamed = qs3(construct(vm::kClassRegExp, {str("(?<year>[0-9]+)")}), "exec", {str("in 2015")});
    EXPECT_EQ(get(unnamed, "year"), vm::kUndefinedAtom);
}

TEST_F(RegExpTest, PrototypeFunctionsWantARegExpAndDoNotEnumerate)
{
    Atom plain = plainObject();
    for (const char* name : {"toString", "exec", "test"})
        EXPECT_NE(thrown([&] { callPrototype(vm::kClassRegExp, name, plain, {str("a")}); }).find("Error #1034"),
                  std::string::npos)
            << name;
    EXPECT_EQ(prototypeOf(vm::kClassRegExp)->nextNameIndex(0), 0);
    EXPECT_EQ(get(regExpClass()->toAtom(), "length"), vm::integerAtom(1));

    // Only the class's construct makes RegExp objects: the generic creation a subclass would use fails.
    vm::ClassClosure* c = regExpClass();
    EXPECT_NE(thrown([&] { c->savedCreateInstance()(c); }).find("Error #1107"), std::string::npos);
}

} // namespace

} // namespace builtintest
