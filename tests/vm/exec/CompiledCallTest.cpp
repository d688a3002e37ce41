// Compiled bodies are called with their arguments sorted into the registers and stack words of the
// platform's calling convention; these bodies check that every argument lands where its declared
// type puts it, including when registers run out.

#include "vm/exec/CompiledCall.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

int64_t mixedBody(int64_t a, double b, int32_t c, double d, uint64_t e, int32_t f, double g, int64_t h, int32_t i,
                  double j, double k, double l, double m, double n, double o, int64_t p, double q, int32_t r)
{
    double sum = b + d + g + j + k + l + m + n + o + q;
    return a * 1 + c * 10 + int64_t(e) * 100 + f * 1000 + h * 10000 + i * 100000 + p * 1000000 + r * 10000000 +
           int64_t(sum * 1000);
}

double numberBody(double x, int32_t n, double y)
{
    return x * n + y;
}

int32_t narrowBody(int32_t value, uint32_t unsignedValue)
{
    return value + int32_t(unsignedValue);
}

TEST(CompiledCallTest, ArgumentsBeyondTheRegistersGoToTheStackInOrder)
{
    vm::CompiledArguments args;
    const double doubles[] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0};
    int d = 0;
    args.addWord(1);
    args.addDouble(doubles[d++]);
    args.addWord(2);
    args.addDouble(doubles[d++]);
    args.addWord(3);
    args.addWord(4);
    args.addDouble(doubles[d++]);
    args.addWord(5);
    args.addWord(6);
    for (int k = 0; k < 6; ++k)
        args.addDouble(doubles[d++]);
    args.addWord(7);
    args.addDouble(doubles[d++]);
    args.addWord(8);
    int64_t expected = mixedBody(1, 0.5, 2, 1.0, 3, 4, 1.5, 5, 6, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 7, 5.0, 8);
    EXPECT_EQ(int64_t(args.callWord(reinterpret_cast<vm::CompiledCode>(mixedBody))), expected);
}

TEST(CompiledCallTest, NumberResultsComeBackAsDoubles)
{
    vm::CompiledArguments args;
    args.addDouble(1.5);
    args.addWord(uint64_t(int64_t(-4)));
    args.addDouble(0.25);
    EXPECT_EQ(args.callDouble(reinterpret_cast<vm::CompiledCode>(numberBody)), -5.75);
}

TEST(CompiledCallTest, ThirtyTwoBitParametersReadTheirLowWords)
{
    vm::CompiledArguments args;
    args.addWord(uint64_t(int64_t(-7)));
    args.addWord(uint64_t(uint32_t(10)));
    EXPECT_EQ(int32_t(args.callWord(reinterpret_cast<vm::CompiledCode>(narrowBody))), 3);
}

TEST(CompiledCallTest, TooManyStackWordsAreRefused)
{
    vm::CompiledArguments args;
    bool fits = true;
    for (int i = 0; i < vm::CompiledArguments::kWordRegisters + vm::CompiledArguments::kStackWords; ++i)
        fits = args.addWord(uint64_t(i)) && fits;
    EXPECT_TRUE(fits);
    EXPECT_FALSE(args.addWord(0));
    for (int i = 0; i < vm::CompiledArguments::kDoubleRegisters; ++i)
        EXPECT_TRUE(args.addDouble(0)) << "the double registers are still free";
    EXPECT_FALSE(args.addDouble(0));
}

} // namespace
