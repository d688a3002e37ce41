#include "BuiltinFixture.h"
#include "ProbeFunction.h"

#include "vm/abc/Multiname.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/DiagnosticsHooks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace builtintest {

namespace {

using vm::Atom;

// The script layer of Array as compiled code and prototype calls reach it.
class ArrayLayerTest : public BuiltinTest {
protected:
    using BuiltinTest::callPrototype;
    using BuiltinTest::construct;

    vm::ClassClosure* arrayClass() { return toplevel->getClass(vm::kClassArray); }
    vm::VMObject* object(Atom value) { return static_cast<vm::VMObject*>(vm::atomPointer(value)); }
    Atom construct(std::initializer_list<Atom> args) { return construct(vm::kClassArray, args); }
    // A function of Array.prototype called with any this.
    Atom callPrototype(const char* name, Atom self, std::initializer_list<Atom> args)
    {
        return callPrototype(vm::kClassArray, name, self, args);
    }

    Atom prototypeFunction(int32_t classId, const char* name) { return get(prototypeOf(classId)->toAtom(), name); }

    uint32_t length(Atom array) { return uint32_t(core->atomToNumber(get(array, "length"))); }

    // The elements joined by "|", holes and absent indexes as their value text.
    std::string elements(Atom array)
    {
        std::string out;
        uint32_t n = length(array);
        for (uint32_t i = 0; i < n; ++i)
            out += (i ? "|" : "") + text(get(array, std::to_string(i).c_str()));
        return out;
    }
};

TEST_F(ArrayLayerTest, ConstructionTakesOneNumberAsTheLength)
{
    EXPECT_EQ(length(construct({})), 0u);
    Atom three = construct({integer(3)});
    EXPECT_EQ(length(three), 3u);
    EXPECT_FALSE(object(three)->hasUintProperty(0));
    Atom text3 = construct({str("3")});
    EXPECT_EQ(elements(text3), "3");
    EXPECT_EQ(elements(construct({integer(1), integer(2)})), "1|2");
    EXPECT_EQ(length(construct({num(4294967295.0)})), 4294967295u);

    for (double bad : {-1.0, std::nan(""), 1.5, 4294967296.0}) {
        std::string error = thrown([&] { construct({num(bad)}); });
        EXPECT_NE(error.find("RangeError"), std::string::npos) << bad;
        EXPECT_NE(error.find("1005"), std::string::npos) << bad;
    }
}

TEST_F(ArrayLayerTest, SetLengthHelperRefusesOtherValuesOnlyUnderItsSwitch)
{
    // The class-private helper, reached through its binding as Array's own code reaches it.
    auto setLength = [&](Atom array, Atom value, uint32_t fallback) {
        vm::VTable* vtable = toplevel->vtableOfAtom(array);
        intptr_t binding = vtable->traits()->getBindings()->findByName(core->internConstantString("set_length"));
        Atom argv[3] = {array, value, core->uintToAtom(fallback)};
        return vtable->methodAt(vm::TraitsBindings::idOf(binding))->invoke(2, argv);
    };
    auto setSwitch = [&](bool on) {
        vm::CompatibilityFlags* flags = core->currentCompatibility();
        flags->word8 = uint8_t(on ? flags->word8 | 2u : flags->word8 & ~2u);
    };
    struct Case {
        Atom value;
        uint32_t length;
        bool refused;
    };
    const Case cases[] = {
        {integer(5), 5, false},    {num(2.0), 2, false},       {integer(-1), 7, true},
        {num(1.5), 7, true},       {str("3"), 7, true},        {vm::kUndefinedAtom, 7, true},
        {num(4294967296.0), 7, true},
    };
    for (bool on : {false, true}) {
        setSwitch(on);
        for (const Case& c : cases) {
            Atom a = construct({integer(1), integer(2), integer(3)});
            std::string error = thrown([&] { EXPECT_EQ(setLength(a, c.value, 7), vm::kUndefinedAtom); });
            bool refused = on && c.refused;
            EXPECT_EQ(error.find("2108") != std::string::npos, refused) << text(c.value) << " " << error;
            EXPECT_EQ(error.find("RangeError") != std::string::npos, refused) << text(c.value);
            EXPECT_EQ(length(a), refused ? 3u : c.length) << text(c.value) << " switch " << on;
        }
    }
}

class LabelRecorder : public gc::SamplerHooks {
public:
    bool sampling() const override { return true; }
    void takeDueSamples() override {}
    void enterPseudoFrame(const char* label) override { labels.push_back(label); }
    void leavePseudoFrame() override { ++left; }

    std::vector<std::string> labels;
    size_t left = 0;
};

TEST_F(ArrayLayerTest, MadeUnderTheSamplerLabelArray)
{
    LabelRecorder sampler;
    core->sampler = &sampler;
    Atom made = construct({integer(4)});
    core->sampler = nullptr;
    EXPECT_EQ(length(made), 4u);
    EXPECT_EQ(std::count(sampler.labels.begin(), sampler.labels.end(), "Array"), 1);
    EXPECT_EQ(sampler.left, sampler.labels.size());
}

TEST_F(ArrayLayerTest, ClassConstantsAndPrototypeFunctionsAreHidden)
{
    Atom array = arrayClass()->toAtom();
    const std::pair<const char*, int32_t> constants[] = {
        {"CASEINSENSITIVE", 1}, {"DESCENDING", 2}, {"UNIQUESORT", 4}, {"RETURNINDEXEDARRAY", 8}, {"NUMERIC", 16},
        {"length", 1}};
    for (const auto& [name, value] : constants)
        EXPECT_EQ(core->atomToInt32(get(array, name)), value) << name;
    vm::VMObject* prototype = prototypeOf(vm::kClassArray);
    for (const char* name : {"join", "pop", "toString", "toLocaleString", "push", "reverse", "concat", "shift",
                             "slice", "unshift", "splice", "sort", "sortOn", "indexOf", "lastIndexOf", "every",
                             "filter", "forEach", "map", "some"}) {
        EXPECT_TRUE(vm::atomKind(get(prototype->toAtom(), name)) == vm::kObjectTag) << name;
        EXPECT_FALSE(prototype->getAtomPropertyIsEnumerable(core->internConstantString(name)->toAtom())) << name;
    }
    EXPECT_EQ(prototype->nextNameIndex(0), 0);
}

TEST_F(ArrayLayerTest, JoinSkipsNullAndUndefinedButKeepsTheirSeparators)
{
    Atom array = construct({integer(1), vm::kNullObjectAtom, vm::kUndefinedAtom, integer(2)});
    EXPECT_EQ(text(qs3(array, "join", {})), "1,,,2");
    EXPECT_EQ(text(qs3(array, "join", {vm::kNullObjectAtom})), "1nullnullnull2");
    EXPECT_EQ(text(qs3(array, "join", {vm::kUndefinedAtom})), "1,,,2");
    EXPECT_EQ(text(callPrototype("join", array, {str("-")})), "1---2");
    EXPECT_EQ(text(callPrototype("toString", array, {})), "1,,,2");
}

TEST_F(ArrayLayerTest, GenericMethodsThroughTheQs3Layer)
{
    Atom array = construct({integer(1), integer(2), integer(3), integer(2)});
    EXPECT_EQ(elements(qs3(array, "concat", {integer(5), construct({integer(6), integer(7)})})), "1|2|3|2|5|6|7");
    EXPECT_EQ(elements(qs3(array, "slice", {})), "1|2|3|2");
    EXPECT_EQ(elements(qs3(array, "slice", {integer(1), integer(-1)})), "2|3");
    EXPECT_EQ(core->atomToInt32(qs3(array, "indexOf", {integer(2)})), 1);
    EXPECT_EQ(core->atomToInt32(qs3(array, "indexOf", {integer(2), integer(2)})), 3);
    EXPECT_EQ(core->atomToInt32(qs3(array, "lastIndexOf", {integer(2)})), 3);
    EXPECT_EQ(core->atomToInt32(qs3(array, "lastIndexOf", {integer(2), integer(2)})), 1);
    EXPECT_EQ(core->atomToInt32(qs3(array, "indexOf", {integer(9)})), -1);

    EXPECT_EQ(qs3(array, "splice", {}), vm::kUndefinedAtom);
    EXPECT_EQ(elements(array), "1|2|3|2");
    EXPECT_EQ(elements(qs3(array, "splice", {integer(1), integer(2), str("a")})), "2|3");
    EXPECT_EQ(elements(array), "1|a|2");
    EXPECT_EQ(elements(qs3(array, "splice", {integer(0)})), "1|a|2");
    EXPECT_EQ(length(array), 0u);

    Atom letters = construct({str("b"), str("c"), str("a")});
    EXPECT_EQ(elements(qs3(letters, "reverse", {})), "a|c|b");
    EXPECT_EQ(text(qs3(letters, "shift", {})), "a");
    EXPECT_EQ(elements(letters), "c|b");
}

TEST_F(ArrayLayerTest, SortAndSortOnThroughTheLayer)
{
    Atom numbers = construct({integer(10), integer(9), integer(1)});
    qs3(numbers, "sort", {});
    EXPECT_EQ(elements(numbers), "1|10|9");
    qs3(numbers, "sort", {integer(16)});
    EXPECT_EQ(elements(numbers), "1|9|10");
    Atom indexes = qs3(numbers, "sort", {integer(16 | 2 | 8)});
    EXPECT_EQ(elements(indexes), "2|1|0");
    EXPECT_EQ(elements(numbers), "1|9|10");
    EXPECT_NE(thrown([&] { qs3(numbers, "sort", {str("x")}); }).find("1034"), std::string::npos);

    Atom a = plainObject();
    Atom b = plainObject();
    toplevel->setPublicProperty(a, core->internConstantString("k"), integer(2));
    toplevel->setPublicProperty(b, core->internConstantString("k"), integer(1));
    Atom records = construct({a, b});
    qs3(records, "sortOn", {str("k"), integer(16), str("extra"), str("more")});
    EXPECT_EQ(get(records, "0"), b);
    callPrototype("sortOn", records, {str("k"), integer(16 | 2), integer(0)});
    EXPECT_EQ(get(records, "0"), a);
}

TEST_F(ArrayLayerTest, CallbackMethodsAndTheirThisObject)
{
    // The probe answers the element: only the value true counts for every, some and filter.
    Atom push = prototypeFunction(vm::kClassArray, "push");
    ProbeFunction* probe = ProbeFunction::like(static_cast<vm::FunctionObject*>(object(push)));
    Atom f = probe->toAtom();
    Atom flags = construct({vm::kTrueAtom, vm::kTrueAtom});
    Atom mixed = construct({vm::kTrueAtom, integer(1), vm::kTrueAtom});

    EXPECT_EQ(qs3(flags, "every", {f}), vm::kTrueAtom);
    EXPECT_EQ(probe->lastThis, vm::kNullObjectAtom);
    EXPECT_EQ(probe->lastArgc, 3);
    int32_t before = probe->calls;
    EXPECT_EQ(qs3(mixed, "every", {f}), vm::kFalseAtom);
    EXPECT_EQ(probe->calls - before, 2);
    EXPECT_EQ(qs3(mixed, "some", {f, flags}), vm::kTrueAtom);
    EXPECT_EQ(probe->lastThis, flags);
    EXPECT_EQ(elements(qs3(mixed, "filter", {f})), "true|true");
    EXPECT_EQ(elements(qs3(mixed, "map", {f})), "true|1|true");
    EXPECT_EQ(elements(callPrototype("filter", mixed, {f})), "true|true");
    EXPECT_EQ(callPrototype("every", mixed, {f}), vm::kFalseAtom);
    EXPECT_EQ(callPrototype("some", construct({integer(1)}), {f}), vm::kFalseAtom);

    // Array.prototype.push as the callback collects (element, index, array) into its this.
    Atom small = construct({integer(0), integer(1)});
    Atom sink = construct({});
    EXPECT_EQ(qs3(small, "forEach", {push, sink}), vm::kUndefinedAtom);
    EXPECT_EQ(length(sink), 6u);
    EXPECT_EQ(text(get(sink, "3")), "1");
    EXPECT_EQ(callPrototype("forEach", small, {push, sink}), vm::kUndefinedAtom);
    EXPECT_EQ(length(sink), 12u);

    // A function with a call of its own is called as such by sort, not through its environment
    // (push's, here).
    int32_t beforeSort = probe->calls;
    qs3(small, "sort", {f});
    EXPECT_GT(probe->calls, beforeSort);
    EXPECT_EQ(probe->lastArgc, 2);
    EXPECT_EQ(length(small), 2u);

    // A method closure with a thisObject other than null; a callback that is no function.
    Atom closure = get(toplevel->getClass(vm::kClassFunction)->toAtom(), "createEmptyFunction");
    EXPECT_NE(thrown([&] { qs3(small, "every", {closure, sink}); }).find("1510"), std::string::npos);
    EXPECT_NE(thrown([&] { qs3(small, "every", {str("no"), sink}); }).find("1034"), std::string::npos);
}

TEST_F(ArrayLayerTest, PrototypeFunctionsWorkOnPlainObjects)
{
    Atom bag = plainObject();
    EXPECT_EQ(core->atomToInt32(callPrototype("push", bag, {str("a"), str("b")})), 2);
    EXPECT_EQ(text(get(bag, "0")), "a");
    EXPECT_EQ(text(get(bag, "1")), "b");
    EXPECT_EQ(core->atomToInt32(get(bag, "length")), 2);
    Atom empty = plainObject();
    EXPECT_EQ(core->atomToInt32(callPrototype("push", empty, {})), 0);
    EXPECT_EQ(core->atomToInt32(get(empty, "length")), 0);

    Atom sparse = plainObject();
    toplevel->setPublicProperty(sparse, core->internConstantString("length"), integer(2));
    toplevel->setPublicProperty(sparse, core->internConstantString("0"), str("old"));
    toplevel->setPublicProperty(sparse, core->internConstantString("2"), str("stale"));
    EXPECT_EQ(core->atomToInt32(callPrototype("unshift", sparse, {str("new")})), 3);
    EXPECT_EQ(text(get(sparse, "0")), "new");
    EXPECT_EQ(text(get(sparse, "1")), "old");
    EXPECT_FALSE(object(sparse)->hasAtomProperty(core->internConstantString("2")->toAtom()));
    EXPECT_EQ(core->atomToInt32(get(sparse, "length")), 3);

    EXPECT_NE(thrown([&] { callPrototype("toString", bag, {}); }).find("1034"), std::string::npos);
    EXPECT_NE(thrown([&] { callPrototype("toLocaleString", bag, {}); }).find("1034"), std::string::npos);
    EXPECT_EQ(text(callPrototype("join", bag, {})), "a,b");
    EXPECT_EQ(text(callPrototype("pop", bag, {})), "b");
    EXPECT_EQ(core->atomToInt32(callPrototype("indexOf", bag, {str("a")})), 0);

    Atom array = construct({num(1.5), vm::kNullObjectAtom, integer(2)});
    EXPECT_EQ(core->atomToInt32(callPrototype("unshift", array, {integer(7)})), 4);
    EXPECT_EQ(text(callPrototype("toLocaleString", array, {})), "7,1.5,,2");
}

TEST_F(ArrayLayerTest, PrototypePushOnArraysWithAndWithoutHoles)
{
    Atom array = construct({integer(1), integer(2)});
    EXPECT_EQ(core->atomToInt32(callPrototype("push", array, {str("a"), integer(4)})), 4);
    EXPECT_EQ(elements(array), "1|2|a|4");
    EXPECT_EQ(core->atomToInt32(callPrototype("push", array, {})), 4);

    // Holes between the last element and the length stay holes; the value goes after the length.
    Atom holes = construct({integer(1)});
    toplevel->setPublicProperty(holes, core->internConstantString("length"), integer(3));
    EXPECT_EQ(core->atomToInt32(callPrototype("push", holes, {integer(9)})), 4);
    EXPECT_EQ(core->atomToInt32(get(holes, "length")), 4);
    EXPECT_EQ(core->atomToInt32(get(holes, "3")), 9);
    EXPECT_FALSE(object(holes)->hasUintProperty(1));
    EXPECT_FALSE(object(holes)->hasUintProperty(2));
}

// A native's unboxed arguments live in a small frame, a larger area or the scratch stack by their
// count: every argument reaches the native whichever it is.
TEST_F(ArrayLayerTest, NativesReceiveEveryArgumentWhateverTheirCount)
{
    vm::Multiname push;
    push.name = core->internConstantString("push");
    push.ns = vm::atomPointer(mainGlobal("QS3"));
    push.flags = vm::Multiname::kQualified;
    for (int32_t count : {0, 1, 6, 7, 8, 9, 499, 500, 600}) {
        Atom array = construct({str("first")});
        std::vector<Atom> argv {array};
        for (int32_t i = 0; i < count; ++i)
            argv.push_back(integer(i));
        vm::VTable* vtable = toplevel->vtableOfAtom(array);
        Atom pushed = toplevel->callBoundProperty(array, &push, count, argv.data(), vtable,
                                                  toplevel->lookupBinding(vtable->traits(), &push));
        EXPECT_EQ(core->atomToInt32(pushed), count + 1) << count;
        ASSERT_EQ(length(array), uint32_t(count + 1)) << count;
        EXPECT_EQ(text(get(array, "0")), "first") << count;
        if (count > 0) {
            EXPECT_EQ(core->atomToInt32(get(array, std::to_string(count).c_str())), count - 1) << count;
        }
    }
}

} // namespace

} // namespace builtintest
