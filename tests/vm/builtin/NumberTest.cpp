#include "BuiltinFixture.h"

#include "vm/core/VMDebugger.h"
#include "vm/core/Exception.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/NumberClass.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace builtintest {

namespace {

struct QuietNumberDebugger : vm::VMDebugger {
    bool filterException(vm::Exception*, bool) override { return false; }
};

class NumberTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // With a debugger attached, error messages carry their filled-in templates.
        core->debugger = &debugger;
    }
    void TearDown() override
    {
        core->debugger = nullptr;
        BuiltinTest::TearDown();
    }

    // Always a boxed double, never an integer atom.
    vm::Atom num(double value) { return core->allocDouble(value); }

    // The text of a call's result, or of what it threw.
    std::string outcome(const std::function<vm::Atom()>& work)
    {
        vm::Atom result = vm::kUndefinedAtom;
        std::string error = thrown([&] { result = work(); });
        return error.empty() ? text(result) : error;
    }

    QuietNumberDebugger debugger;
};

const char kRangeError1002[] =
    "RangeError: Error #1002: Number.toPrecision has a range of 1 to 21. Number.toFixed and Number.toExponential "
    "have a range of 0 to 20. Specified value is not within expected range.";

} // namespace

TEST_F(NumberTest, ToStringTakesARadixFrom2To36ForFiniteValues)
{
    struct Case {
        vm::Atom value;
        vm::Atom radix;
        const char* expected;
    };
    const Case cases[] = {
        {vm::integerAtom(255), vm::integerAtom(16), "ff"},
        {num(255.75), vm::integerAtom(16), "ff"},
        {num(-255), vm::integerAtom(2), "-11111111"},
        {num(35), num(36), "z"},
        {num(0.5), vm::integerAtom(10), "0.5"},
        {num(1.5), vm::kUndefinedAtom, "RangeError: Error #1003: The radix argument must be between 2 and 36; got 0."},
        {num(255), vm::integerAtom(1), "RangeError: Error #1003: The radix argument must be between 2 and 36; got 1."},
        {num(255), vm::integerAtom(37), "RangeError: Error #1003: The radix argument must be between 2 and 36; got 37."},
        {num(std::nan("")), vm::integerAtom(99), "NaN"},
        {num(-INFINITY), vm::integerAtom(99), "-Infinity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome([&] { return call(c.value, "toString", {c.radix}); }), c.expected) << text(c.value);
    EXPECT_EQ(outcome([&] { return call(num(2.5), "toString", {}); }), "2.5");
}

TEST_F(NumberTest, DigitCountsHaveTheirRangesPerMode)
{
    struct Case {
        const char* method;
        double value;
        int32_t digits;
        const char* expected;
    };
    const Case cases[] = {
        {"toFixed", 123.456, 2, "123.46"},
        {"toFixed", 1.5, 0, "2"},
        {"toFixed", 0.1, 20, "0.10000000000000000555"},
        {"toFixed", 1.5, 21, kRangeError1002},
        {"toFixed", 1.5, -1, kRangeError1002},
        {"toFixed", 1e21, 2, "1000000000000000000000.00"},
        {"toExponential", 123456, 2, "1.23e+5"},
        {"toExponential", 5, 0, "5e+0"},
        {"toExponential", 5, 20, "5.00000000000000000000e+0"},
        {"toExponential", 5, 21, kRangeError1002},
        {"toExponential", 5, -1, kRangeError1002},
        {"toPrecision", 0.000001234, 2, "0.0000012"},
        {"toPrecision", 123.456, 1, "1e+2"},
        {"toPrecision", 1, 21, "1.00000000000000000000"},
        {"toPrecision", 1, 0, kRangeError1002},
        {"toPrecision", 1, 22, kRangeError1002},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome([&] { return call(num(c.value), c.method, {vm::integerAtom(c.digits)}); }), c.expected)
            << c.method << "(" << c.digits << ") of " << c.value;
}

TEST_F(NumberTest, ToPrecisionWithoutDigitsIsToString)
{
    EXPECT_EQ(outcome([&] { return call(num(2.25), "toPrecision", {}); }), kRangeError1002);
    EXPECT_EQ(outcome([&] { return call(num(2.25), "toPrecision", {vm::kUndefinedAtom}); }), "2.25");
    EXPECT_EQ(outcome([&] { return call(num(2.25), "toPrecision", {vm::kNullObjectAtom}); }), "2.25");
    EXPECT_EQ(outcome([&] { return call(vm::integerAtom(7), "toPrecision", {vm::kUndefinedAtom}); }), "7");
}

TEST_F(NumberTest, PrototypeObjectsReadAsZeroAndOtherReceiversAreChecked)
{
    for (int32_t id : {vm::kClassNumber, vm::kClassInt, vm::kClassUint}) {
        vm::Atom proto = prototypeOf(id)->toAtom();
        EXPECT_EQ(text(callPrototype(id, "toString", proto, {})), "0");
        EXPECT_EQ(callPrototype(id, "valueOf", proto, {}), vm::integerAtom(0));
        EXPECT_EQ(get(proto, "toString"), get(proto, "toLocaleString"));
        EXPECT_EQ(prototypeOf(id)->nextNameIndex(0), 0) << "nothing enumerable";
    }
    auto incompatible = [](const char* name) {
        return std::string("TypeError: Error #1004: Method ") + name + " was invoked on an incompatible object.";
    };
    struct Case {
        int32_t classId;
        const char* function;
        vm::Atom receiver;
        std::string expected;
    };
    const Case cases[] = {
        {vm::kClassNumber, "toString", str("5"), incompatible("Number.prototype.toString")},
        {vm::kClassNumber, "valueOf", str("5"), incompatible("Number.prototype.valueOf")},
        {vm::kClassInt, "toString", num(3.5), incompatible("int.prototype.toString")},
        {vm::kClassInt, "valueOf", num(3.5), incompatible("int.prototype.valueOf")},
        {vm::kClassUint, "toString", vm::integerAtom(-1), incompatible("uint.prototype.toString")},
        {vm::kClassUint, "valueOf", vm::integerAtom(-1), incompatible("uint.prototype.valueOf")},
        {vm::kClassInt, "toString", num(3.0), "3"},
        {vm::kClassUint, "toString", num(4294967295.0), "4294967295"},
        {vm::kClassNumber, "valueOf", num(1.25), "1.25"},
        {vm::kClassNumber, "toFixed", str("2.5"), "2.5"},
        {vm::kClassInt, "toFixed", str("x"), "NaN"},
        {vm::kClassUint, "toExponential", str("1500"), "1.5e+3"},
    };
    for (const Case& c : cases) {
        std::string function = c.function;
        std::initializer_list<vm::Atom> none {};
        std::initializer_list<vm::Atom> one {vm::integerAtom(1)};
        auto args = function == "valueOf" ? none : function == "toString" ? none : one;
        EXPECT_EQ(outcome([&] { return callPrototype(c.classId, c.function, c.receiver, args); }), c.expected)
            << c.function << " of " << text(c.receiver);
    }
}

TEST_F(NumberTest, ClassConstants)
{
    vm::Atom number = classAtom(vm::kClassNumber);
    EXPECT_EQ(std::bit_cast<uint64_t>(core->atomToNumber(get(number, "MIN_VALUE"))), 1u);
    EXPECT_EQ(core->atomToNumber(get(number, "MAX_VALUE")), std::numeric_limits<double>::max());
    EXPECT_TRUE(std::isnan(core->atomToNumber(get(number, "NaN"))));
    EXPECT_EQ(core->atomToNumber(get(number, "NEGATIVE_INFINITY")), -INFINITY);
    EXPECT_EQ(core->atomToNumber(get(number, "POSITIVE_INFINITY")), INFINITY);
    EXPECT_EQ(get(number, "length"), vm::integerAtom(1));

    vm::Atom intClass = classAtom(vm::kClassInt);
    EXPECT_EQ(core->atomToNumber(get(intClass, "MAX_VALUE")), 2147483647.0);
    EXPECT_EQ(core->atomToNumber(get(intClass, "MIN_VALUE")), -2147483648.0);
    vm::Atom uintClass = classAtom(vm::kClassUint);
    EXPECT_EQ(core->atomToNumber(get(uintClass, "MAX_VALUE")), 4294967295.0);
    EXPECT_EQ(core->atomToNumber(get(uintClass, "MIN_VALUE")), 0.0);
    EXPECT_EQ(get(uintClass, "length"), vm::integerAtom(1));
}

TEST_F(NumberTest, MathStaticsOfNumberNeedANewerApiVersion)
{
    vm::Atom number = classAtom(vm::kClassNumber);
    EXPECT_EQ(get(number, "PI"), vm::kUndefinedAtom);
    EXPECT_EQ(get(number, "abs"), vm::kUndefinedAtom);
    auto* natives = static_cast<vm::NumberClass*>(toplevel->getClass(vm::kClassNumber));
    EXPECT_EQ(natives->round(-2.5), -2);
    EXPECT_EQ(natives->pow(2, 0.5), std::sqrt(2.0));
    EXPECT_TRUE(std::signbit(natives->min(0, -0.0, nullptr, 0)));
    double r = natives->random();
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
}

TEST_F(NumberTest, CallingTheClassesConverts)
{
    struct Case {
        int32_t classId;
        std::vector<vm::Atom> args;
        double expected;
    };
    const Case cases[] = {
        {vm::kClassNumber, {str("5.5")}, 5.5},
        {vm::kClassNumber, {}, 0},
        {vm::kClassInt, {str("7.9")}, 7},
        {vm::kClassInt, {num(4294967297.0)}, 1},
        {vm::kClassUint, {vm::integerAtom(-1)}, 4294967295.0},
    };
    for (const Case& c : cases) {
        vm::ClassClosure* cls = toplevel->getClass(c.classId);
        std::vector<vm::Atom> argv {cls->toAtom()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(core->atomToNumber(cls->call(int32_t(c.args.size()), argv.data())), c.expected);
        EXPECT_EQ(core->atomToNumber(cls->construct(int32_t(c.args.size()), argv.data())), c.expected);
    }
    vm::ClassClosure* number = toplevel->getClass(vm::kClassNumber);
    vm::Atom none[1] = {number->toAtom()};
    EXPECT_EQ(number->call(0, none), vm::integerAtom(0));
}

} // namespace builtintest
