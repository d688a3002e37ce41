#include "BuiltinBlock.h"
#include "BuiltinFixture.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace builtintest {

namespace {

using vm::Atom;
using ClassId = vm::BuiltinBlock::ClassId;

constexpr int kConcatInOrderBit = 3;
constexpr int kMapAnswersBit = 12;

// The script layer of the four vector specialisations.
class VectorLayerTest : public BuiltinTest {
protected:
    vm::ClassClosure* vectorClass(uint32_t classId) { return toplevel->getClass(int32_t(classId)); }

    Atom make(uint32_t classId, std::initializer_list<Atom> values, bool fixed = false)
    {
        vm::ClassClosure* c = vectorClass(classId);
        Atom argv[1] = {c->toAtom()};
        Atom v = c->construct(0, argv);
        for (Atom value : values)
            qs3(v, "push", {value});
        toplevel->setPublicProperty(v, core->internConstantString("fixed"), fixed ? vm::kTrueAtom : vm::kFalseAtom);
        return v;
    }

    Atom makeWithLength(uint32_t classId, int32_t length, bool fixed = false)
    {
        vm::ClassClosure* c = vectorClass(classId);
        Atom argv[3] = {c->toAtom(), integer(length), fixed ? vm::kTrueAtom : vm::kFalseAtom};
        return c->construct(2, argv);
    }

    uint32_t length(Atom v) { return uint32_t(core->atomToNumber(get(v, "length"))); }

    std::string elements(Atom v)
    {
        std::string out;
        uint32_t n = length(v);
        for (uint32_t i = 0; i < n; ++i)
            out += (i ? "|" : "") + text(get(v, std::to_string(i).c_str()));
        return out;
    }

    void setSwitch(int bit, bool on)
    {
        vm::CompatibilityFlags* flags = core->currentCompatibility();
        if (on)
            flags->word16 = uint16_t(flags->word16 | (1u << bit));
        else
            flags->word16 = uint16_t(flags->word16 & ~(1u << bit));
    }
};

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(VectorLayerTest, NewVectorsHoldDefaultElementsAndFixedOnesKeepTheirLength)
{
    EXPECT_EQ(elements(makeWithLength(ClassId::Vector_int, 3)), "0|0|0");
    EXPECT_EQ(elements(makeWithLength(ClassId::Vector_object, 2)), "null|null");
    EXPECT_EQ(get(make(ClassId::Vector_object, {vm::kUndefinedAtom}), "0"), vm::kNullObjectAtom);
    Atom fixed = makeWithLength(ClassId::Vector_double, 2, true);
    EXPECT_TRUE(contains(thrown([&] { qs3(fixed, "push", {integer(1)}); }), "1126"));
    EXPECT_TRUE(contains(thrown([&] { callPrototype(ClassId::Vector_double, "push", fixed, {integer(1)}); }),
                         "1126"));
    EXPECT_EQ(length(fixed), 2u);

    EXPECT_EQ(number(qs3(make(ClassId::Vector_double, {}), "pop", {})), 0);
    EXPECT_EQ(qs3(make(ClassId::Vector_object, {}), "pop", {}), vm::kUndefinedAtom);
    EXPECT_TRUE(contains(thrown([&] { qs3(make(ClassId::Vector_int, {}, true), "pop", {}); }), "1126"));

    Atom grown = make(ClassId::Vector_uint, {});
    EXPECT_EQ(number(callPrototype(ClassId::Vector_uint, "push", grown, {integer(-1), str("7")})), 2);
    EXPECT_EQ(elements(grown), "4294967295|7");
    EXPECT_EQ(number(callPrototype(ClassId::Vector_uint, "unshift", grown, {integer(5)})), 3);
    EXPECT_EQ(elements(grown), "5|4294967295|7");
}

TEST_F(VectorLayerTest, InsertAtAndRemoveAtNormaliseTheirIndex)
{
    Atom v = make(ClassId::Vector_int, {integer(1), integer(2), integer(3)});
    qs3(v, "insertAt", {integer(-1), integer(9)});
    EXPECT_EQ(elements(v), "1|2|9|3");
    qs3(v, "insertAt", {integer(10), integer(8)});
    EXPECT_EQ(elements(v), "1|2|9|3|8");
    EXPECT_EQ(core->atomToInt32(qs3(v, "removeAt", {integer(-1)})), 8);
    EXPECT_EQ(core->atomToInt32(qs3(v, "removeAt", {integer(-10)})), 1);
    EXPECT_EQ(elements(v), "2|9|3");
    std::string error = thrown([&] { qs3(v, "removeAt", {integer(3)}); });
    EXPECT_TRUE(contains(error, "1125")) << error;

    Atom d = make(ClassId::Vector_double, {num(0.5)});
    EXPECT_EQ(number(qs3(d, "removeAt", {integer(0)})), 0.5);
    qs3(d, "insertAt", {integer(0), num(2.25)});
    EXPECT_EQ(number(qs3(d, "shift", {})), 2.25);
}

TEST_F(VectorLayerTest, SliceAndSpliceClampTheirPositions)
{
    Atom ten = makeWithLength(ClassId::Vector_int, 10);
    for (int32_t i = 0; i < 10; ++i)
        toplevel->setPublicProperty(ten, core->internConstantString(std::to_string(i).c_str()), integer(i));
    struct Case {
        std::initializer_list<Atom> args;
        const char* expected;
    };
    const Case cases[] = {
        {{num(-0.5)}, "9"},
        {{integer(2), integer(1)}, ""},
        {{}, "0|1|2|3|4|5|6|7|8|9"},
        {{num(std::nan("")), integer(2)}, "0|1"},
        {{num(2.7), num(-7)}, "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elements(qs3(ten, "slice", c.args)), c.expected);
    EXPECT_EQ(elements(callPrototype(ClassId::Vector_int, "slice", ten, {vm::kNullObjectAtom, integer(2)})), "0|1");

    Atom five = make(ClassId::Vector_int, {integer(0), integer(1), integer(2), integer(3), integer(4)});
    EXPECT_TRUE(contains(thrown([&] { qs3(five, "splice", {integer(1)}); }), "1063"));
    EXPECT_EQ(elements(qs3(five, "splice", {integer(1), integer(-1)})), "1|2|3");
    EXPECT_EQ(elements(five), "0|4");
    EXPECT_EQ(elements(qs3(five, "splice", {integer(0), num(std::nan(""))})), "");
    EXPECT_EQ(elements(qs3(five, "splice", {integer(1), integer(0), integer(7), str("8")})), "");
    EXPECT_EQ(elements(five), "0|7|8|4");

    Atom fixed = make(ClassId::Vector_object, {str("a"), str("b")}, true);
    EXPECT_EQ(elements(qs3(fixed, "splice", {integer(0), integer(1)})), "a");
    EXPECT_EQ(elements(fixed), "b");
}

TEST_F(VectorLayerTest, IndexOfComparesByTheElementType)
{
    Atom d = make(ClassId::Vector_double, {num(std::nan("")), num(0), num(5), num(0)});
    EXPECT_EQ(number(qs3(d, "indexOf", {num(std::nan(""))})), -1);
    EXPECT_EQ(number(qs3(d, "indexOf", {num(-0.0)})), 1);
    EXPECT_EQ(number(qs3(d, "lastIndexOf", {num(0)})), 3);
    EXPECT_EQ(number(qs3(d, "lastIndexOf", {num(0), integer(-1)})), 3);
    EXPECT_EQ(number(qs3(d, "lastIndexOf", {num(0), integer(2)})), 1);
    EXPECT_EQ(number(qs3(d, "indexOf", {num(5), integer(9)})), -1);
    EXPECT_EQ(number(qs3(make(ClassId::Vector_int, {}), "lastIndexOf", {integer(0)})), -1);
    EXPECT_EQ(number(callPrototype(ClassId::Vector_double, "indexOf", d, {str("5")})), 2);
    EXPECT_EQ(number(callPrototype(ClassId::Vector_double, "lastIndexOf", d, {num(0), vm::kNullObjectAtom})), 3);

    Atom objects = make(ClassId::Vector_object, {str("x"), vm::kNullObjectAtom});
    EXPECT_EQ(number(qs3(objects, "indexOf", {vm::kUndefinedAtom})), 1);
    EXPECT_EQ(number(callPrototype(ClassId::Vector_object, "indexOf", objects, {vm::kUndefinedAtom})), 1);
    EXPECT_EQ(number(qs3(objects, "indexOf", {str("x")})), 0);
}

TEST_F(VectorLayerTest, ConcatFollowsItsCompatibilitySwitch)
{
    Atom a = make(ClassId::Vector_int, {integer(1)});
    Atom b = make(ClassId::Vector_int, {integer(2)});
    Atom c = make(ClassId::Vector_int, {integer(3)});
    setSwitch(kConcatInOrderBit, false);
    EXPECT_EQ(elements(qs3(a, "concat", {b, c})), "1|3|2");
    setSwitch(kConcatInOrderBit, true);
    EXPECT_EQ(elements(qs3(a, "concat", {b, c})), "1|2|3");
    EXPECT_EQ(elements(callPrototype(ClassId::Vector_int, "concat", a, {b, c})), "1|2|3");
    EXPECT_EQ(elements(a), "1");
    EXPECT_TRUE(contains(thrown([&] { qs3(a, "concat", {construct(vm::kClassArray, {integer(2)})}); }), "1034"));
    EXPECT_TRUE(contains(thrown([&] { qs3(a, "concat", {vm::kNullObjectAtom}); }), "1009"));
    EXPECT_TRUE(contains(thrown([&] { qs3(a, "concat", {make(ClassId::Vector_uint, {})}); }), "1034"));
}

TEST_F(VectorLayerTest, MapFollowsItsCompatibilitySwitchButTheClosureDoesNot)
{
    // Array.prototype.push as callback: each call appends (element, index, vector) to the sink.
    Atom push = get(prototypeOf(vm::kClassArray)->toAtom(), "push");
    Atom sink = construct(vm::kClassArray, {});
    Atom v = make(ClassId::Vector_int, {integer(4), integer(5)});
    setSwitch(kMapAnswersBit, false);
    EXPECT_EQ(qs3(v, "map", {push, sink}), vm::kUndefinedAtom);
    EXPECT_EQ(length(sink), 6u);
    EXPECT_EQ(elements(callPrototype(ClassId::Vector_int, "map", v, {push, sink})), "9|12");
    setSwitch(kMapAnswersBit, true);
    EXPECT_EQ(elements(qs3(v, "map", {push, sink})), "15|18");

    // push answers 21, not true: every stops at once; some finds no true either.
    EXPECT_EQ(qs3(v, "every", {push, sink}), vm::kFalseAtom);
    EXPECT_EQ(length(sink), 21u);
    EXPECT_EQ(qs3(v, "some", {push, sink}), vm::kFalseAtom);
    EXPECT_EQ(qs3(v, "forEach", {push, sink}), vm::kUndefinedAtom);
    EXPECT_EQ(elements(qs3(v, "filter", {push, sink})), "");
    EXPECT_TRUE(contains(thrown([&] { qs3(v, "some", {str("f")}); }), "1034"));
    EXPECT_TRUE(contains(thrown([&] { callPrototype(ClassId::Vector_int, "every", v, {integer(1)}); }), "1034"));
    Atom closure = get(toplevel->getClass(vm::kClassFunction)->toAtom(), "createEmptyFunction");
    EXPECT_TRUE(contains(thrown([&] { qs3(v, "every", {closure, sink}); }), "1510"));
}

TEST_F(VectorLayerTest, JoinAndToLocaleString)
{
    Atom v = make(ClassId::Vector_int, {integer(1), integer(2)});
    EXPECT_EQ(text(qs3(v, "join", {vm::kNullObjectAtom})), "1null2");
    EXPECT_EQ(text(qs3(v, "join", {})), "1,2");
    EXPECT_EQ(text(callPrototype(ClassId::Vector_int, "join", v, {vm::kNullObjectAtom})), "1,2");
    EXPECT_EQ(text(callPrototype(ClassId::Vector_int, "join", v, {vm::kUndefinedAtom})), "1,2");
    EXPECT_EQ(text(callPrototype(ClassId::Vector_int, "toString", v, {})), "1,2");
    EXPECT_EQ(text(qs3(make(ClassId::Vector_double, {num(0.5), num(-3)}), "toString", {})), "0.5,-3");
    EXPECT_EQ(text(qs3(make(ClassId::Vector_uint, {}), "join", {})), "");

    Atom objects = make(ClassId::Vector_object, {vm::kNullObjectAtom, str("a")});
    EXPECT_EQ(text(qs3(objects, "join", {})), "null,a");
    Atom numbers = make(ClassId::Vector_object, {vm::kNullObjectAtom, num(2.5)});
    EXPECT_EQ(text(qs3(numbers, "toLocaleString", {})), ",2.5");
    EXPECT_EQ(text(callPrototype(ClassId::Vector_object, "toLocaleString", numbers, {})), ",2.5");
    Atom empty = construct(vm::kClassArray, {});
    EXPECT_TRUE(contains(thrown([&] { callPrototype(ClassId::Vector_int, "join", empty, {}); }), "1034"));
}

TEST_F(VectorLayerTest, SortReturnsTheVectorWhereTheClosureReturnsTheNativesResult)
{
    Atom v = make(ClassId::Vector_int, {integer(10), integer(9), integer(1)});
    EXPECT_EQ(qs3(v, "sort", {integer(0)}), v);
    EXPECT_EQ(elements(v), "1|10|9");
    EXPECT_EQ(qs3(v, "sort", {integer(8 | 16)}), v);
    EXPECT_EQ(elements(v), "1|10|9");
    EXPECT_EQ(elements(callPrototype(ClassId::Vector_int, "sort", v, {integer(8 | 16)})), "0|2|1");
    EXPECT_TRUE(contains(thrown([&] { qs3(v, "sort", {vm::kNullObjectAtom}); }), "1034"));
    EXPECT_TRUE(contains(thrown([&] { qs3(v, "sort", {}); }), "1063"));
    EXPECT_EQ(qs3(v, "reverse", {}), v);
    EXPECT_EQ(elements(v), "9|10|1");
}

TEST_F(VectorLayerTest, ClassCallsConvertAndCastChecksTheSpecialisation)
{
    vm::ClassClosure* ints = vectorClass(ClassId::Vector_int);
    Atom argv[2] = {ints->toAtom(), construct(vm::kClassArray, {num(2.9), str("-4"), str("x")})};
    EXPECT_EQ(elements(ints->call(1, argv)), "2|-4|0");
    Atom v = make(ClassId::Vector_int, {integer(3)});
    Atom again[2] = {ints->toAtom(), v};
    EXPECT_EQ(ints->call(1, again), v);

    std::string error = thrown([&] { callPrototype(ClassId::Vector_double, "pop", v, {}); });
    EXPECT_TRUE(contains(error, "1034")) << error;
    EXPECT_EQ(core->atomToInt32(callPrototype(ClassId::Vector_int, "pop", v, {})), 3);
}

TEST_F(VectorLayerTest, AnElementClassGetsOneObjectVectorClassOfItsOwn)
{
    vm::ClassClosure* vector = vectorClass(ClassId::Vector);
    auto apply = [&](int32_t classId) {
        Atom argv[1] = {toplevel->getClass(classId)->toAtom()};
        return static_cast<vm::ClassClosure*>(vm::atomPointer(vector->applyTypeArgs(1, argv)));
    };
    vm::ClassClosure* errors = apply(vm::kClassError);
    EXPECT_EQ(apply(vm::kClassError), errors);
    vm::ClassClosure* objects = vectorClass(ClassId::Vector_object);
    EXPECT_NE(errors, objects);
    EXPECT_NE(apply(vm::kClassDate), errors);
    EXPECT_EQ(errors->prototype(), objects->prototype());
    EXPECT_EQ(static_cast<vm::TypedVectorClass*>(errors)->elementType(),
              toplevel->getClass(vm::kClassError)->instanceTraits());

    Atom argv[1] = {errors->toAtom()};
    Atom v = errors->construct(0, argv);
    EXPECT_TRUE(toplevel->atomIsType(v, objects->instanceTraits()));
    vm::ClassClosure* errorClass = toplevel->getClass(vm::kClassError);
    Atom errorArgv[1] = {errorClass->toAtom()};
    Atom error = errorClass->construct(0, errorArgv);
    qs3(v, "push", {error, vm::kNullObjectAtom});
    EXPECT_EQ(length(v), 2u);
    EXPECT_TRUE(contains(thrown([&] { qs3(v, "push", {str("x")}); }), "1034"));
    EXPECT_EQ(length(v), 2u);
    EXPECT_EQ(get(v, "0"), error);

    // The shared methods and closures: a copy stays of its class, other element types are coerced.
    EXPECT_EQ(toplevel->vtableOfAtom(qs3(v, "slice", {})), toplevel->vtableOfAtom(v));
    Atom untyped = make(ClassId::Vector_object, {vm::kNullObjectAtom, error});
    EXPECT_EQ(length(qs3(v, "concat", {untyped})), 4u);
    Atom strings = make(ClassId::Vector_object, {vm::kNullObjectAtom, str("s")});
    EXPECT_TRUE(contains(thrown([&] { qs3(v, "concat", {strings}); }), "1034"));
    EXPECT_EQ(text(callPrototype(ClassId::Vector_object, "join", v, {str("+")})), "Error+null");
    Atom call[2] = {errors->toAtom(), construct(vm::kClassArray, {error, vm::kUndefinedAtom})};
    EXPECT_EQ(elements(errors->call(1, call)), "Error|null");
}

} // namespace

} // namespace builtintest
