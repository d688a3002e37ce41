#include "BuiltinFixture.h"

#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <vector>

namespace builtintest {

namespace {

using vm::Atom;

class RegExpTest : public BuiltinTest {
protected:
    vm::ClassClosure* regExpClass() { return toplevel->getClass(vm::kClassRegExp); }

    Atom construct(std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {regExpClass()->toAtom()};
        argv.insert(argv.end(), args);
        return regExpClass()->construct(int32_t(args.size()), argv.data());
    }

    Atom callClass(std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {regExpClass()->toAtom()};
        argv.insert(argv.end(), args);
        return regExpClass()->call(int32_t(args.size()), argv.data());
    }

    // A method in the QS3 namespace, as compiled code calls it.
    Atom qs3(Atom object, const char* name, std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {object};
        argv.insert(argv.end(), args);
        vm::Multiname multiname;
        multiname.name = core->internConstantString(name);
        multiname.ns = vm::atomPointer(mainGlobal("QS3"));
        multiname.flags = vm::Multiname::kQualified;
        vm::VTable* vtable = toplevel->vtableOfAtom(object);
        return toplevel->callBoundProperty(object, &multiname, int32_t(args.size()), argv.data(), vtable,
                                           toplevel->lookupBinding(vtable->traits(), &multiname));
    }

    // A function of RegExp.prototype called with any this.
    Atom callPrototype(const char* name, Atom self, std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {self};
        argv.insert(argv.end(), args);
        Atom function = get(prototypeOf(vm::kClassRegExp)->toAtom(), name);
        return toplevel->callValue(function, int32_t(args.size()), argv.data());
    }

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
    EXPECT_EQ(flagsOf(construct({str("a"), str("gimsx")})), "gimde");
    EXPECT_EQ(flagsOf(construct({str("a"), str("gg q")})), "g----");
    EXPECT_EQ(flagsOf(construct({str("a"), vm::kNullObjectAtom})), "-----");

    Atom slashed = construct({str("/ab/gi")});
    EXPECT_EQ(flagsOf(slashed), "gi---");
    EXPECT_EQ(text(get(slashed, "source")), "/ab/gi");
    EXPECT_EQ(qs3(slashed, "test", {str("x /AB/GI")}), vm::kTrueAtom);
    EXPECT_EQ(qs3(slashed, "test", {str("ab")}), vm::kFalseAtom);
    EXPECT_EQ(flagsOf(construct({str("a\\/b/g")})), "-----");

    EXPECT_EQ(text(callPrototype("toString", construct({str("a"), str("xsmig")}), {})), "/a/gimsx");
    EXPECT_EQ(text(callPrototype("toString", construct({}), {})), "//");
    EXPECT_EQ(text(callPrototype("toString", prototypeOf(vm::kClassRegExp)->toAtom(), {})), "/(?:)/");
}

TEST_F(RegExpTest, CopiesAndCalls)
{
    Atom re = construct({str("b"), str("g")});
    EXPECT_NE(qs3(re, "exec", {str("abc")}), vm::kNullObjectAtom);
    EXPECT_EQ(get(re, "lastIndex"), vm::integerAtom(2));

    for (Atom copy : {construct({re}), construct({re, vm::kUndefinedAtom})}) {
        EXPECT_NE(copy, re);
        EXPECT_EQ(get(copy, "lastIndex"), vm::integerAtom(0));
        EXPECT_EQ(flagsOf(copy), "g----");
        EXPECT_EQ(text(get(copy, "source")), "b");
    }
    EXPECT_NE(thrown([&] { construct({re, str("g")}); }).find("Error #1100"), std::string::npos);

    EXPECT_EQ(callClass({re}), re);
    EXPECT_NE(callClass({str("a")}), callClass({str("a")}));
    EXPECT_NE(thrown([&] { callClass({re, str("i")}); }).find("Error #1100"), std::string::npos);
}

TEST_F(RegExpTest, ExecAndTestThroughTheLayer)
{
    EXPECT_EQ(qs3(construct({str("(")}), "test", {str("(")}), vm::kFalseAtom);

    Atom global = construct({str("o"), str("g")});
    Atom first = qs3(global, "exec", {str("foo")});
    EXPECT_EQ(get(first, "index"), vm::integerAtom(1));
    EXPECT_NE(qs3(global, "exec", {str("foo")}), vm::kNullObjectAtom);
    EXPECT_EQ(qs3(global, "exec", {str("foo")}), vm::kNullObjectAtom);
    EXPECT_EQ(get(global, "lastIndex"), vm::integerAtom(0));
    for (int32_t start : {-1, 4}) {
        toplevel->setPublicProperty(global, core->internConstantString("lastIndex"), vm::integerAtom(start));
        EXPECT_EQ(callPrototype("exec", global, {str("foo")}), vm::kNullObjectAtom) << start;
        EXPECT_EQ(get(global, "lastIndex"), vm::integerAtom(0));
    }

    // The QS3 exec takes a String: null is the text "null"; the prototype's converts any value.
    Atom word = construct({str("^(null|undefined|)$")});
    EXPECT_EQ(text(get(qs3(word, "exec", {vm::kNullObjectAtom}), "0")), "null");
    EXPECT_EQ(text(get(callPrototype("exec", word, {vm::kUndefinedAtom}), "0")), "undefined");
    EXPECT_EQ(text(get(qs3(word, "exec", {}), "0")), "");
    EXPECT_EQ(text(get(callPrototype("exec", word, {}), "0")), "");
    EXPECT_EQ(callPrototype("test", word, {vm::kNullObjectAtom}), vm::kTrueAtom);

    Atom named = qs3(construct({str("(?P<year>[0-9]+)")}), "exec", {str("in 2015")});
    EXPECT_EQ(text(get(named, "year")), "2015");
    EXPECT_EQ(text(get(named, "1")), "2015");
    Atom unnamed = qs3(construct({str("(?<year>[0-9]+)")}), "exec", {str("in 2015")});
    EXPECT_EQ(get(unnamed, "year"), vm::kUndefinedAtom);
}

TEST_F(RegExpTest, PrototypeFunctionsWantARegExpAndDoNotEnumerate)
{
    Atom plain = toplevel->objectClass()->construct(0, std::vector<Atom> {toplevel->objectClass()->toAtom()}.data());
    for (const char* name : {"toString", "exec", "test"})
        EXPECT_NE(thrown([&] { callPrototype(name, plain, {str("a")}); }).find("Error #1034"), std::string::npos)
            << name;
    EXPECT_EQ(prototypeOf(vm::kClassRegExp)->nextNameIndex(0), 0);
    EXPECT_EQ(get(regExpClass()->toAtom(), "length"), vm::integerAtom(1));

    // Only the class's construct makes RegExp objects: the generic creation a subclass would use fails.
    vm::ClassClosure* c = regExpClass();
    EXPECT_NE(thrown([&] { c->savedCreateInstance()(c); }).find("Error #1107"), std::string::npos);
}

} // namespace

} // namespace builtintest
