#include "BuiltinFixture.h"

#include "vm/core/Exception.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <limits>

namespace builtintest {

namespace {

class MathTest : public BuiltinTest {
protected:
    vm::Atom math() { return toplevel->getClass(vm::kClassMath)->toAtom(); }
    double apply(const char* name, std::initializer_list<vm::Atom> args) { return number(call(math(), name, args)); }

    // The errorID of what work threw, 0 when it threw nothing.
    int32_t thrownId(const std::function<void()>& work)
    {
        return threw(work) ? core->atomToInt32(get(core->currentException->value, "errorID")) : 0;
    }
};

bool isNegativeZero(double x)
{
    return x == 0 && std::signbit(x);
}

bool isPositiveZero(double x)
{
    return x == 0 && !std::signbit(x);
}

} // namespace

TEST_F(MathTest, ConstantsAreTheNearestDoubles)
{
    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {
        {"E", M_E},          {"LN10", M_LN10},       {"LN2", M_LN2},     {"LOG10E", M_LOG10E},
        {"LOG2E", M_LOG2E},  {"PI", M_PI},           {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number(get(math(), c.name)), c.value) << c.name;
    EXPECT_EQ(get(math(), "NegInfinity"), vm::kUndefinedAtom) << "private";
}

TEST_F(MathTest, RoundAddsAHalfAndFloors)
{
    EXPECT_EQ(apply("round", {num(2.5)}), 3);
    EXPECT_EQ(apply("round", {num(-2.5)}), -2);
    EXPECT_TRUE(isPositiveZero(apply("round", {num(-0.4)})));
    EXPECT_TRUE(isPositiveZero(apply("round", {num(-0.5)})));
    EXPECT_TRUE(std::isnan(apply("round", {num(std::nan(""))})));
    EXPECT_EQ(apply("floor", {num(-1.5)}), -2);
    EXPECT_EQ(apply("ceil", {num(-1.5)}), -1);
    EXPECT_EQ(apply("abs", {vm::integerAtom(-3)}), 3);
    EXPECT_EQ(apply("pow", {vm::integerAtom(2), num(10)}), 1024);
    EXPECT_EQ(apply("pow", {num(std::nan("")), num(0)}), 1);
    EXPECT_EQ(apply("atan2", {num(1), num(1)}), std::atan2(1.0, 1.0));
}

TEST_F(MathTest, MinAndMaxOrderZerosAndStopAtNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(apply("min", {}), inf);
    EXPECT_EQ(apply("max", {}), -inf);
    EXPECT_EQ(apply("min", {num(4)}), 4);
    EXPECT_TRUE(isNegativeZero(apply("min", {num(0), num(-0.0)})));
    EXPECT_TRUE(isNegativeZero(apply("min", {num(-0.0), num(0)})));
    EXPECT_TRUE(isNegativeZero(apply("min", {num(0), num(1), num(-0.0)})));
    EXPECT_TRUE(isPositiveZero(apply("max", {num(-0.0), num(0)})));
    EXPECT_TRUE(isPositiveZero(apply("max", {num(0), num(-0.0)})));
    EXPECT_TRUE(std::isnan(apply("max", {num(1), num(std::nan("")), num(3)})));
    EXPECT_EQ(apply("max", {num(1), str("7"), num(3)}), 7);
    EXPECT_EQ(apply("min", {num(5), num(2), vm::integerAtom(-8), str("4")}), -8);

    // An object that cannot become a number: converting it raises, so it shows whether it was converted.
    vm::VMObject* unconvertible = vm::VMObject::create(toplevel->objectClass()->instanceVTable(), nullptr);
    vm::Atom o = unconvertible->toAtom();
    EXPECT_NE(thrownId([&] { apply("min", {num(1), num(2), o}); }), 0);
    double result = 0;
    EXPECT_EQ(thrownId([&] { result = apply("min", {num(1), num(2), num(std::nan("")), o}); }), 0);
    EXPECT_TRUE(std::isnan(result));
}

TEST_F(MathTest, RandomStaysBelowOne)
{
    for (int i = 0; i < 2000; ++i) {
        double r = apply("random", {});
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 1);
    }
}

TEST_F(MathTest, MathIsNeitherCallableNorConstructible)
{
    vm::ClassClosure* c = toplevel->getClass(vm::kClassMath);
    vm::Atom argv[2] = {c->toAtom(), num(1)};
    EXPECT_EQ(thrownId([&] { c->call(1, argv); }), 1075);
    EXPECT_EQ(thrownId([&] { c->construct(0, argv); }), 1076);
}

} // namespace builtintest
