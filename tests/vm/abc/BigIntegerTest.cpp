#include "vm/abc/BigInteger.h"

#include <gtest/gtest.h>

#include <cmath>

using vm::BigInteger;

TEST(BigIntegerTest, SetFromDoubleSplitsIntoWords)
{
    BigInteger one;
    one.setFromDouble(1.0);
    EXPECT_EQ(one.numWords, 1);
    EXPECT_EQ(one.words[0], 1u);

    BigInteger big;
    big.setFromDouble(std::ldexp(1.0, 60));
    ASSERT_EQ(big.numWords, 2);
    EXPECT_EQ(big.words[1], 1u << 28);
    EXPECT_EQ(big.words[0], 0u);

    BigInteger fraction;
    fraction.setFromDouble(0.75);
    EXPECT_TRUE(fraction.isZero());
}

TEST(BigIntegerTest, DoubleValueRoundsHalfToEven)
{
    BigInteger value(uint64_t(1) << 53);
    value.multAndIncrementBy(1, 1);
    EXPECT_EQ(value.doubleValue(), 9007199254740992.0);
    BigInteger three(uint64_t(1) << 53);
    three.multAndIncrementBy(1, 3);
    EXPECT_EQ(three.doubleValue(), 9007199254740996.0);

    // A set bit far below the guard bit still breaks the tie upwards.
    BigInteger sticky(uint64_t(1) << 53);
    sticky.multAndIncrementBy(1, 1);
    sticky.lshift(200, sticky);
    BigInteger low(1);
    BigInteger::addOrSubtract(sticky, low, true, sticky);
    EXPECT_EQ(sticky.doubleValue(), std::ldexp(9007199254740994.0, 200));
}

TEST(BigIntegerTest, ShiftsAndMultiplicationAgreeWithDoubles)
{
    BigInteger a;
    a.setFromDouble(1e30);
    BigInteger b;
    b.setFromDouble(3e20);
    BigInteger product;
    BigInteger::mult(a, b, product);
    EXPECT_EQ(product.doubleValue(), 1e30 * 3e20);

    BigInteger shifted;
    a.lshift(77, shifted);
    EXPECT_EQ(shifted.doubleValue(), std::ldexp(1e30, 77));
    shifted.rshift(77, shifted);
    EXPECT_EQ(BigInteger::compare(shifted, a), 0);
    a.rshift(5000, shifted);
    EXPECT_TRUE(shifted.isZero());
}

TEST(BigIntegerTest, SubtractingFromItselfGivesOneWordZero)
{
    BigInteger a;
    a.setFromDouble(1e100);
    BigInteger result;
    BigInteger::addOrSubtract(a, a, false, result);
    EXPECT_EQ(result.numWords, 1);
    EXPECT_EQ(result.words[0], 0u);

    BigInteger sum;
    BigInteger one(1);
    BigInteger allOnes(0xFFFFFFFFFFFFFFFFull);
    BigInteger::addOrSubtract(allOnes, one, true, sum);
    EXPECT_EQ(sum.numWords, 3);
    EXPECT_EQ(sum.words[2], 1u);
    BigInteger::addOrSubtract(one, sum, false, result);
    EXPECT_EQ(BigInteger::compare(result, allOnes), 0);
}

TEST(BigIntegerTest, QuickDivModFindsTheDigit)
{
    BigInteger dividend(95);
    BigInteger divisor(10);
    BigInteger remainder;
    uint32_t quotient = 0;
    dividend.quickDivMod(divisor, remainder, quotient);
    EXPECT_EQ(quotient, 9u);
    EXPECT_EQ(remainder.words[0], 5u);

    // Multi-word operands with every possible digit.
    BigInteger big;
    big.setFromDouble(1e40);
    for (uint32_t digit = 0; digit <= 9; ++digit) {
        BigInteger value = big;
        value.multAndIncrementBy(digit, 12345);
        EXPECT_EQ(value.divBy(big), digit);
        EXPECT_EQ(value.numWords, 1);
        EXPECT_EQ(value.words[0], 12345u);
    }
    BigInteger exact = big;
    exact.multAndIncrementBy(7, 0);
    EXPECT_EQ(exact.divBy(big), 7u);
    EXPECT_TRUE(exact.isZero());
}
