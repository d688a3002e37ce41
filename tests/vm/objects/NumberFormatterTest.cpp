#include "vm/objects/NumberFormatter.h"

#include "tests/vm/support/NumberSamples.h"
#include "vm/objects/DigitGenerator.h"
#include "vm/objects/DecimalDigits.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using vm::DoubleFormat;

namespace {
std::string format(DoubleFormat mode, int count, double x, bool compat = false)
{
    char buffer[vm::kFormatDoubleBufferSize];
    int length = vm::formatDouble(buffer, mode, count, x, compat);
    return std::string(buffer, size_t(length));
}

std::string toString(double x)
{
    return format(DoubleFormat::ToString, 15, x);
}

// Shortest digits as "digits k" (x = 0.digits * 10^k), from the exact generator and from shortestDecimal.
std::string exactShortest(double x)
{
    vm::DigitGenerator generator(false, 0, x);
    std::string digits;
    for (int d = generator.nextDigit(); d >= 0; d = generator.nextDigit())
        digits += char('0' + d);
    return digits + " " + std::to_string(generator.k);
}

std::string fastShortest(double x)
{
    vm::DecimalParts decimal = vm::shortestDecimal(x);
    std::string digits = std::to_string(decimal.significand);
    return digits + " " + std::to_string(decimal.exponent + int(digits.size()));
}
} // namespace

// Where two shortest decimals lie equally near (only doubles in [2^50, 2^51) ending in .25 or .75),
// the upper one is taken.
TEST(NumberFormatterTest, ShortestDigitsOfEdgeValues)
{
    struct Case {
        double x;
        const char* shortest;
    };
    const Case cases[] = {
        {5e-324, "5 -323"},
        {1e-323, "1 -322"},
        {std::ldexp(4503599627370495.0, -1074), "2225073858507201 -307"},
        {2.2250738585072014e-308, "22250738585072014 -307"},
        {1.7976931348623157e308, "17976931348623157 309"},
        {1e23, "1 24"},
        {1e22, "1 23"},
        {std::nextafter(1e22, 0.0), "9999999999999998 22"},
        {1e-7, "1 -6"},
        {0.1 + 0.2, "30000000000000004 0"},
        {0.1, "1 0"},
        {std::ldexp(1.0, -1022), "22250738585072014 -307"},
        {std::ldexp(1.0, 1023), "898846567431158 308"},
        {std::ldexp(1.0, -1), "5 0"},
        {9007199254740991.0, "9007199254740991 16"},
        {9007199254740992.0, "9007199254740992 16"},
        {9007199254740994.0, "9007199254740994 16"},
        {18014398509481990.0, "1801439850948199 17"},
        {1125899906842624.25, "11258999068426243 16"},
        {1125899906842624.75, "11258999068426248 16"},
        {1759169859717718.25, "17591698597177183 16"},
        {123456.0, "123456 6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fastShortest(c.x), c.shortest) << std::hexfloat << c.x;
        EXPECT_EQ(exactShortest(c.x), c.shortest) << std::hexfloat << c.x;
    }
    // The neighbours of every power of two and ten, where the gap below halves or k changes.
    for (int e = -1074; e <= 1023; ++e) {
        double power = std::ldexp(1.0, e);
        for (double x : {power, std::nextafter(power, 0.0), std::nextafter(power, 2.0 * power)}) {
            if (x > 0 && std::isfinite(x)) {
                ASSERT_EQ(fastShortest(x), exactShortest(x)) << std::hexfloat << x;
            }
        }
    }
    for (int e = -323; e <= 308; ++e) {
        double power = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
        for (double x : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e308)}) {
            ASSERT_EQ(fastShortest(x), exactShortest(x)) << std::hexfloat << x;
        }
    }
}

TEST(NumberFormatterTest, ToStringLayouts)
{
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {1e21, "1e+21"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {123.456, "123.456"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {-2147483648.0, "-2147483648"},
        {2147483648.0, "2147483648"},
        {1e20, "100000000000000000000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.5e-10, "1.5e-10"},
        {-1.25e300, "-1.25e+300"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::nan(""), "NaN"},
        // The exponential layout keeps 15 digits, rounded by the next one.
        {1.2345678901234567e30, "1.23456789012346e+30"},
        {9.9999999999999999e30, "1e+31"},
        {1.2399999999999995e30, "1.24e+30"},
        {-1.2399999999999996e-30, "-1.24e-30"},
        {9.999999999999998e-100, "1e-99"},
        {1.0000000000000001e200, "1e+200"},
        {5e-324, "5e-324"},
        // Exact short decimals: their digits are read off the binary value.
        {12.5, "12.5"},
        {-0.000125, "-0.000125"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1000000000000000"},
        {std::ldexp(1.0, -20), "9.5367431640625e-7"},
        {std::ldexp(3.0, 48), "844424930131968"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toString(c.x), c.text) << c.text;
}

TEST(NumberFormatterTest, FixedFollowsTheCompatibilityBit)
{
    EXPECT_EQ(format(DoubleFormat::Fixed, 0, 0.5, false), "1.");
    EXPECT_EQ(format(DoubleFormat::Fixed, 0, 0.5, true), "0");
    EXPECT_EQ(format(DoubleFormat::Fixed, 0, 1.5, false), "2");
    EXPECT_EQ(format(DoubleFormat::Fixed, 0, 1.5, true), "2");
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, 0.009, false), "0.01");
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, 0.009, true), "0.00");
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, 0.004, false), "0.00");
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, 0.004, true), "0.00");
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, 123.456), "123.46");
    EXPECT_EQ(format(DoubleFormat::Fixed, 3, -1.5), "-1.500");
    EXPECT_EQ(format(DoubleFormat::Fixed, 0, 99.5), "100");
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, 0.0), "0.00");
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, 1e21), "1000000000000000000000.00");
}

TEST(NumberFormatterTest, PrecisionAndExponential)
{
    EXPECT_EQ(format(DoubleFormat::Precision, 2, 0.0000123), "0.000012");
    EXPECT_EQ(format(DoubleFormat::Precision, 2, 123.456), "1.2e+2");
    EXPECT_EQ(format(DoubleFormat::Precision, 5, 123.456), "123.46");
    EXPECT_EQ(format(DoubleFormat::Precision, 3, 0.5), "0.500");
    EXPECT_EQ(format(DoubleFormat::Precision, 2, 0.0), "0.0");
    EXPECT_EQ(format(DoubleFormat::Exponential, 2, 123.456), "1.23e+2");
    EXPECT_EQ(format(DoubleFormat::Exponential, 0, 123.456), "1e+2");
    EXPECT_EQ(format(DoubleFormat::Exponential, 1, 9.96), "1.0e+1");
    EXPECT_EQ(format(DoubleFormat::Exponential, 1, 1.0051), "1.0e+0");
    EXPECT_EQ(format(DoubleFormat::Exponential, 2, 0.00015), "1.50e-4");
    EXPECT_EQ(format(DoubleFormat::Exponential, 2, 0.0), "0.00e+0");
}

// Fixed counts round the exact value once; the wide gaps of subnormals must not round it first.
TEST(NumberFormatterTest, SubnormalsRoundOnceInPrecisionAndExponential)
{
    EXPECT_EQ(format(DoubleFormat::Exponential, 11, 2e-323), "1.97626258336e-323");
    EXPECT_EQ(format(DoubleFormat::Exponential, 19, 5e-324), "4.9406564584124654418e-324");
    EXPECT_EQ(format(DoubleFormat::Precision, 3, -5e-324), "-0." + std::string(323, '0') + "494");

    std::mt19937_64 random(1214);
    for (int i = 0; i < 2000; ++i) {
        double x = std::bit_cast<double>(random() % (uint64_t(1) << 52) + 1);
        int count = int(random() % 21);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.*e", count, x);
        ASSERT_EQ(format(DoubleFormat::Exponential, count, x), expected) << std::hexfloat << x;
    }
}

// toFixed of the values its text mostly serves is read off the binary value: it agrees with the
// exact digits on magnitudes from 1e-18 to past 2^35, short decimals (ties in their text, none in
// their value) and binary fractions (exact ties), every count and both rounding settings.
TEST(NumberFormatterTest, FixedOfOrdinaryValuesAgreesWithExactDigits)
{
    std::mt19937_64 random(6401);
    char fast[vm::kFormatDoubleBufferSize];
    char exact[vm::kFormatDoubleBufferSize];
    for (int i = 0; i < 300000; ++i) {
        double x = 0;
        switch (i % 3) {
        case 0:
            x = std::pow(10.0, std::uniform_real_distribution<double>(-18, 10.6)(random));
            break;
        case 1: {
            char text[48];
            std::snprintf(text, sizeof text, "%llue-%d", (unsigned long long)(random() % 100000000ull),
                          int(random() % 12));
            x = std::strtod(text, nullptr);
            break;
        }
        default:
            x = std::ldexp(double(random() % 4000000), -int(random() % 24));
            break;
        }
        if (random() % 2)
            x = -x;
        int count = int(random() % 21);
        bool compat = random() % 2;
        int fastLength = vm::formatDouble(fast, DoubleFormat::Fixed, count, x, compat);
        int exactLength = vm::formatDoubleExact(exact, DoubleFormat::Fixed, count, x, compat);
        ASSERT_EQ(std::string(fast, size_t(fastLength)), std::string(exact, size_t(exactLength)))
            << "count " << count << " compat " << compat << " x " << std::hexfloat << x;
    }
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, 0.125), "0.13");
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, -0.995), "-0.99");
    EXPECT_EQ(format(DoubleFormat::Fixed, 1, 9.96), "10.0");
    EXPECT_EQ(format(DoubleFormat::Fixed, 3, 0.0015), "0.002");
    EXPECT_EQ(format(DoubleFormat::Fixed, 17, 1.5), "1.50000000000000000");
    EXPECT_EQ(format(DoubleFormat::Fixed, 2, 34359738367.125), "34359738367.13");
}


// The fast paths yield the exact generator's text in every format the VM uses: two million
// doubles, the four formats in turn (counts and the fixed-rounding setting drawn at random), in
// shards of their own seed that run side by side. Each double's shortest digits are compared
// whole as well, since the exponential layout shows only 15 of them.
constexpr int kAgreementDoubles = 2000000;
constexpr int kAgreementShards = 16;

class FormatFastPathAgreement : public ::testing::TestWithParam<int>
{
};

TEST_P(FormatFastPathAgreement, AgreesWithExactDigits)
{
    std::mt19937_64 random(6400 + uint64_t(GetParam()));
    char fast[vm::kFormatDoubleBufferSize];
    char exact[vm::kFormatDoubleBufferSize];
    for (int i = 0; i < kAgreementDoubles / kAgreementShards; ++i) {
        double x = vmtest::sampleDouble(random);
        DoubleFormat mode = DoubleFormat(i % 4);
        int count = mode == DoubleFormat::ToString ? 15 : int(random() % 21) + (mode == DoubleFormat::Precision);
        bool compat = random() % 2;
        if (x != 0) {
            ASSERT_EQ(fastShortest(std::fabs(x)), exactShortest(std::fabs(x))) << std::hexfloat << x;
        }
        int fastLength = vm::formatDouble(fast, mode, count, x, compat);
        int exactLength = vm::formatDoubleExact(exact, mode, count, x, compat);
        if (fastLength == exactLength && std::memcmp(fast, exact, size_t(fastLength)) == 0)
            continue;
        FAIL() << "mode " << int(mode) << " count " << count << " compat " << compat << " x " << std::hexfloat << x
               << ": " << std::string(fast, size_t(fastLength)) << " != " << std::string(exact, size_t(exactLength));
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, FormatFastPathAgreement, ::testing::Range(0, kAgreementShards));

// Decimal digits are written eight at a time in fixed point: every length, and the digit
// patterns that sit at the edges of the fixed-point steps.
TEST(NumberFormatterTest, DecimalIntegerTextAtEveryLength)
{
    std::mt19937_64 random(6402);
    std::vector<uint64_t> values = {0, 1, 9, 10, 99999999, 100000000, 100000001, UINT64_MAX};
    for (uint64_t power = 1; power <= 10000000000000000000ull; power *= 10) {
        for (uint64_t x : {power - 1, power, power + 1, power * 5 - 1, power + power / 2})
            values.push_back(x);
        if (power > UINT64_MAX / 10)
            break;
    }
    for (int i = 0; i < 100000; ++i)
        values.push_back(random() >> (random() % 64));
    for (uint32_t eight = 0; eight < 100000000; eight += 9973)
        values.push_back(eight);
    for (uint64_t x : values) {
        char expected[24];
        char* expectedEnd = std::to_chars(expected, expected + sizeof expected, x).ptr;
        char text[32];
        char* start = vm::writeDecimalBefore(text + sizeof text, x);
        ASSERT_EQ(std::string(start, text + sizeof text), std::string(expected, expectedEnd)) << x;
    }
}

TEST(NumberFormatterTest, RadixAndIntegerText)
{
    char buffer[vm::kRadixTextBufferSize];
    auto radix = [&](int r, double x) {
        int length = vm::doubleToRadixString(buffer, r, x);
        return length < 0 ? std::string("none") : std::string(buffer, size_t(length));
    };
    EXPECT_EQ(radix(16, 255), "ff");
    EXPECT_EQ(radix(2, -5.75), "-101");
    EXPECT_EQ(radix(36, 35), "z");
    EXPECT_EQ(radix(8, -0.5), "0");
    EXPECT_EQ(radix(37, 1), "none");
    EXPECT_EQ(radix(2, std::ldexp(1.0, 70)), std::string("1").append(70, '0'));
    // Beyond 2^53 the product quotient * radix rounds; each digit is still the exact remainder.
    EXPECT_EQ(radix(10, 18446744073709551616.0), "18446744073709552046");
    EXPECT_EQ(radix(36, 1e21), "5v1j4f4ds7c4ks");
    std::string huge = radix(3, 1.0474849945267654e152);
    EXPECT_EQ(huge.size(), 319u);
    EXPECT_EQ(huge.substr(0, 28), "1222022211212102222021212222");
    EXPECT_EQ(huge.find_first_not_of("012"), std::string::npos);
    EXPECT_EQ(radix(2, -std::numeric_limits<double>::max()), "-" + std::string(1024, '1').replace(53, 971, 971, '0'));

    char text[vm::kIntegerTextBufferSize];
    int32_t length = sizeof text;
    char* start = vm::integerToText(INT64_MIN, text, length, 10, false);
    EXPECT_EQ(std::string(start, size_t(length)), "-9223372036854775808");
    length = sizeof text;
    start = vm::integerToText(-1, text, length, 16, true);
    EXPECT_EQ(std::string(start, size_t(length)), "ffffffffffffffff");
    length = sizeof text;
    start = vm::integerToText(0, text, length, 2, false);
    EXPECT_EQ(std::string(start, size_t(length)), "0");
    length = sizeof text;
    EXPECT_EQ(vm::integerToText(5, text, length, 1, false), nullptr);
}
