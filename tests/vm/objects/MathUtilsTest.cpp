#include "vm/objects/MathUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

TEST(MathUtilsTest, NumberPredicates)
{
    EXPECT_EQ(std::bit_cast<uint64_t>(vm::vmNaN()), 0x7FFFFFFFE0000000ull);
    EXPECT_TRUE(vm::isNaNValue(vm::vmNaN()));
    EXPECT_TRUE(vm::isNaNValue(-std::nan("")));
    EXPECT_FALSE(vm::isNaNValue(kInf));
    EXPECT_EQ(vm::isInfinite(-kInf), -1);
    EXPECT_EQ(vm::isInfinite(kInf), 1);
    EXPECT_EQ(vm::isInfinite(1e308), 0);
    EXPECT_TRUE(vm::isNegativeZero(-0.0));
    EXPECT_FALSE(vm::isNegativeZero(0.0));
    EXPECT_EQ(vm::ecmaToInteger(vm::vmNaN()), 0);
    EXPECT_EQ(vm::ecmaToInteger(-3.7), -3);
    EXPECT_EQ(vm::ecmaToInteger(1e300), 1e300);
    EXPECT_EQ(vm::roundUpToPowerOfTwo(0), 2u);
    EXPECT_EQ(vm::roundUpToPowerOfTwo(5), 8u);
    EXPECT_EQ(vm::roundUpToPowerOfTwo(1024), 1024u);
}

TEST(MathUtilsTest, ToInt32)
{
    EXPECT_EQ(vm::doubleToInt32(4294967297.0), 1);
    EXPECT_EQ(vm::doubleToInt32(vm::vmNaN()), 0);
    EXPECT_EQ(vm::doubleToInt32(-2147483649.0), 2147483647);
    EXPECT_EQ(vm::doubleToInt32(2147483647.0), 2147483647);
    EXPECT_EQ(vm::doubleToInt32(-2147483648.0), INT32_MIN);
    EXPECT_EQ(vm::doubleToInt32(2147483648.0), INT32_MIN);
    EXPECT_EQ(vm::doubleToInt32(-1.9), -1);
    EXPECT_EQ(vm::doubleToInt32(kInf), 0);
    EXPECT_EQ(vm::doubleToInt32(1e20), 1661992960);
}

TEST(MathUtilsTest, Pow)
{
    EXPECT_TRUE(std::isnan(vm::ecmaPow(-8, 1.0 / 3)));
    EXPECT_EQ(vm::ecmaPow(2, 0.5), std::pow(2.0, 0.5));
    EXPECT_EQ(vm::ecmaPow(vm::vmNaN(), 0), 1);
    EXPECT_TRUE(std::isnan(vm::ecmaPow(1, kInf)));
    EXPECT_EQ(vm::ecmaPow(2, kInf), kInf);
    EXPECT_EQ(vm::ecmaPow(0.5, kInf), 0);
    EXPECT_EQ(vm::ecmaPow(0.5, -kInf), kInf);
    EXPECT_EQ(vm::ecmaPow(-kInf, 3), -kInf);
    EXPECT_EQ(vm::ecmaPow(-kInf, 2), kInf);
    EXPECT_TRUE(vm::isNegativeZero(vm::ecmaPow(-kInf, -3)));
    EXPECT_EQ(vm::ecmaPow(kInf, -1), 0);
    EXPECT_EQ(vm::ecmaPow(kInf, 0.5), kInf);
    EXPECT_EQ(vm::ecmaPow(kInf, -0.5), 0);
    EXPECT_EQ(vm::ecmaPow(-2, 3), -8);
    EXPECT_EQ(vm::ecmaPow(2, -2), 0.25);
    EXPECT_EQ(vm::ecmaPow(10, 22), 1e22);
    EXPECT_EQ(vm::ecmaPow(0, -0.5), kInf);
    EXPECT_EQ(vm::ecmaPow(-2, 1e10), std::pow(2.0, 1e10));
    EXPECT_GT(vm::ecmaPow(10, -323), 0);
}

TEST(MathUtilsTest, MinMaxAndRound)
{
    EXPECT_TRUE(vm::isNegativeZero(vm::mathMin2(0.0, -0.0, false)));
    // Equal zeros: the first one wins only with compatibility bit 10.
    EXPECT_TRUE(vm::isNegativeZero(vm::mathMin2(-0.0, 0.0, true)));
    EXPECT_FALSE(vm::isNegativeZero(vm::mathMin2(-0.0, 0.0, false)));
    EXPECT_FALSE(vm::isNegativeZero(vm::mathMax2(0.0, -0.0, true)));
    EXPECT_TRUE(vm::isNegativeZero(vm::mathMax2(0.0, -0.0, false)));
    EXPECT_EQ(vm::mathMax2(3, 2, false), 3);
    EXPECT_FALSE(std::signbit(vm::mathRound(-0.5)));
    EXPECT_EQ(vm::mathRound(2.5), 3);
    EXPECT_EQ(vm::mathRound(-2.5), -2);
}
