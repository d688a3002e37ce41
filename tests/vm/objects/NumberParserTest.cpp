#include "vm/objects/NumberParser.h"

#include "vm/objects/MathUtils.h"
#include "vm/objects/NumberFormatter.h"

#include "tests/vm/support/NumberSamples.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

using vm::NumberText;

namespace {
NumberText text(const char* s)
{
    return NumberText::latin1(s, int32_t(std::strlen(s)));
}

double toNumber(const char* s)
{
    return vm::stringToNumber(text(s), true);
}

double parseFloat(const char* s, bool stopAtNumberEnd)
{
    double value = 0;
    return vm::parseDecimal(text(s), value, false, stopAtNumberEnd) ? value : vm::vmNaN();
}

bool sameDouble(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}
} // namespace

TEST(NumberParserTest, ToNumberWorkedExamples)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"", 0},
        {"  ", 0},
        {"0x1A", 26},
        {"1e", 1},
        {"1e-", NAN},
        {"1e+", 1},
        {"3E+", 3},
        {"1e- ", 1},
        {" 12 ", 12},
        {"12abc", NAN},
        {"Infinity", INFINITY},
        {"-Infinity", -INFINITY},
        {"infinity", NAN},
        {"Infinityx", NAN},
        {".5", 0.5},
        {"5.", 5},
        {".", NAN},
        {"1.2.3", NAN},
        {"\xA0" "1", NAN},
        {"\t\n1e3\r", 1000},
        {"+.5", 0.5},
        {"-0", -0.0},
        {"--5", NAN},
        {"-1e-400", -0.0},
        {"1e400", INFINITY},
        {"1E+05", 100000},
        {"0.1000000000000000055511151231257827", 0.1},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameDouble(toNumber(c.text), c.value)) << '"' << c.text << "\" gave " << toNumber(c.text);

    // Text ends at a NUL.
    EXPECT_EQ(vm::stringToNumber(NumberText::latin1("12\0" "9", 4), true), 12);

    const char16_t wide[] = {0x3000, u'4', u'2', 0x2028};
    EXPECT_EQ(vm::stringToNumber(NumberText::utf16(wide, 4), true), 42);
}

TEST(NumberParserTest, ParseFloatAndTheSecondDot)
{
    EXPECT_EQ(parseFloat("12abc", true), 12);
    EXPECT_EQ(parseFloat("1.2.3", true), 1.2);
    EXPECT_EQ(parseFloat("1.2.3", false), 12.3);
    EXPECT_TRUE(std::isnan(parseFloat("   ", true)));
    EXPECT_EQ(parseFloat("-1.5e2xyz", true), -150);
    // A sign without exponent digits is exponent 0, unless "e-" ends the text.
    EXPECT_EQ(parseFloat("1e+", true), 1);
    EXPECT_EQ(parseFloat("3E+", true), 3);
    EXPECT_EQ(parseFloat("2e-x", true), 2);
    EXPECT_TRUE(std::isnan(parseFloat("1e-", true)));
    const char withNul[] = {'4', '2', '\0', '7'};
    double value = 0;
    EXPECT_TRUE(vm::parseDecimal(NumberText::latin1(withNul, 4), value, true, true));
    EXPECT_EQ(value, 42);
}

TEST(NumberParserTest, RadixReader)
{
    EXPECT_TRUE(std::isnan(vm::parseRadixInteger(text("0x"), 0, false)));
    EXPECT_EQ(vm::parseRadixInteger(text("0xff"), 16, false), 255);
    EXPECT_TRUE(std::isnan(vm::parseRadixInteger(text("10"), 37, false)));
    EXPECT_EQ(vm::parseRadixInteger(text("  -z"), 36, false), -35);
    EXPECT_EQ(vm::parseRadixInteger(text("12px"), 10, false), 12);
    EXPECT_TRUE(std::isnan(vm::parseRadixInteger(text("12px"), 10, true)));
    // Beyond 2^53 a power-of-two radix is read exactly, rounding half to even.
    EXPECT_EQ(vm::parseRadixInteger(text("0x20000000000001"), 0, false), 9007199254740992.0);
    EXPECT_EQ(vm::parseRadixInteger(text("0x20000000000003"), 0, false), 9007199254740996.0);
    EXPECT_EQ(vm::parseRadixInteger(text("0x200000000000011"), 0, false), 144115188075855904.0);
    std::string binary = std::string("1").append(63, '0').append("1");
    EXPECT_EQ(vm::parseRadixInteger(text(binary.c_str()), 2, false), 18446744073709551616.0);
}

TEST(NumberParserTest, DecimalReaderMatchesTheStandardLibrary)
{
    std::mt19937_64 random(1214);
    auto check = [](const std::string& s) {
        double expected = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), expected);
        if (ec != std::errc())
            return;
        double got = 0;
        ASSERT_TRUE(vm::parseDecimal(NumberText::latin1(s.data(), int32_t(s.size())), got, true, true)) << s;
        ASSERT_TRUE(sameDouble(got, expected)) << s << " gave " << got << " want " << expected;
    };
    char buffer[64];
    for (int i = 0; i < 100000; ++i) {
        double x = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFull);
        if (!std::isfinite(x))
            continue;
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
        check(std::string(buffer, end));
        auto [end17, ec17] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 19);
        check(std::string(buffer, end17));
    }
    // Random digit strings of every length up to 40 with random exponents.
    for (int i = 0; i < 100000; ++i) {
        int digits = int(random() % 40) + 1;
        int dot = (random() & 1) ? int(random() % uint64_t(digits)) : -1;
        std::string s;
        for (int d = 0; d < digits; ++d) {
            if (d == dot)
                s += '.';
            s += char('0' + random() % 10);
        }
        s.append("e").append(std::to_string(int(random() % 660) - 340));
        check(s);
    }
    // Exact halfway cases between neighbouring doubles.
    check("9007199254740993");
    check("2.4703282292062327e-324");
    check("2.4703282292062328e-324");
    check("1.7976931348623158e308");
    check(std::string("0.").append(400, '0').append("1"));
    check(std::string(800, '9').append("e-500"));
}

// The from_chars fast path reads every text as the exact reader does: digit
// runs with dots anywhere, exponents past the range, and points halfway
// between neighbouring doubles and just beside them.
TEST(NumberParserTest, FastPathAgreesWithExactReader)
{
    std::mt19937_64 random(64);
    for (int i = 0; i < 100000; ++i) {
        std::string s = vmtest::sampleText(random);
        for (bool strict : {false, true}) {
            double fast = 0;
            double exact = 0;
            NumberText t = NumberText::latin1(s.data(), int32_t(s.size()));
            ASSERT_EQ(vm::parseDecimal(t, fast, strict, false), vm::parseDecimalExact(t, exact, strict, false)) << s;
            ASSERT_TRUE(sameDouble(fast, exact)) << s << " strict " << strict;
        }
    }
}

TEST(NumberParserTest, FormattedNumbersReadBack)
{
    std::mt19937_64 random(77);
    char buffer[vm::kFormatDoubleBufferSize];
    for (int i = 0; i < 50000; ++i) {
        double x = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFull);
        if (!std::isfinite(x))
            continue;
        // ToString keeps 15 digits in the exponential layout only.
        if (x >= 1e-6 && x < 1e21) {
            int length = vm::formatDouble(buffer, vm::DoubleFormat::ToString, 15, x, false);
            EXPECT_EQ(vm::stringToNumber(NumberText::latin1(buffer, length), true), x) << std::string(buffer, size_t(length));
        }
    }
}
