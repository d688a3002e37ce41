#include "player/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "player/SystemMemory.h"

namespace {

std::string text(double value)
{
    char* converted = player::numberToCString(value);
    std::string copy = converted;
    player::systemFree(converted);
    return copy;
}

}  // namespace

TEST(NumberText, WorkedExamples)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {123.456, "123.456"},
        {1e15, "1e+15"},
        {4294967296.0, "4294967296"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {9999999999999998.0, "1e+16"},
        {99999999999999.98, "100000000000000"},
        {2147483647.0, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {2147483648.0, "2147483648"},
        {-0.0, "0"},
        {-1.5, "-1.5"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::nan(""), "NaN"},
        {1.7976931348623157e308, "1.79769313486231e+308"},
        {5e-324, "4.94065645841247e-324"},
        {-1.25e-7, "-1.25e-7"},
        {0.0999999999999999999, "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.value), c.text) << c.text;
}

TEST(NumberText, SixteenBitTextMatches)
{
    char16_t buffer[player::kNumberTextCapacity];
    player::numberToString16(buffer, 1e21);
    EXPECT_EQ(std::u16string(buffer), u"1e+21");
    char16_t digits[player::kNumberTextCapacity + 2];
    EXPECT_EQ(player::integerToString16(-2147483647 - 1, digits, 2), 1);
    EXPECT_EQ(std::u16string(digits), u"-10000000000000000000000000000000");
    EXPECT_EQ(player::integerToString16(5, digits, 37), 0);
}

TEST(NumberText, IntegerToTextKeepsTheSignInEveryRadix)
{
    char* t = player::integerToCString(-255, 16);
    EXPECT_STREQ(t, "-ff");
    player::systemFree(t);
    t = player::integerToCString(std::numeric_limits<std::int64_t>::min(), 10);
    EXPECT_STREQ(t, "-9223372036854775808");
    player::systemFree(t);
    EXPECT_EQ(player::integerToCString(1, 1), nullptr);
}

TEST(NumberText, ParseIntegerRadix)
{
    struct Case {
        const char* text;
        int radix;
        bool strict;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"  -ff", 16, false, true, -255}, {"12z", 10, false, true, 12}, {"12z", 10, true, false, 0},
        {"", 10, false, false, 0},        {" +", 10, false, false, 0},  {"z", 10, false, false, 0},
        {"\t\r\n7", 8, true, true, 7},    {"10", 37, false, false, 0},  {"4294967297", 10, true, true, 1},
    };
    for (const auto& c : cases) {
        std::int32_t value = 0;
        EXPECT_EQ(player::parseIntegerRadix(c.text, &value, c.radix, c.strict), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    std::int32_t value = 0;
    EXPECT_TRUE(player::parseIntegerRadix16(u" -Ff", &value, 16, true));
    EXPECT_EQ(value, -255);
    EXPECT_FALSE(player::parseIntegerRadix16(nullptr, &value, 16, false));
}

TEST(NumberText, ParseDecimalAndRadixNumbers)
{
    struct Case {
        const char* text;
        bool strict;
        bool ok;
        double value;
    } cases[] = {
        {" -12.5", true, true, -12.5}, {"1e3", true, true, 1000},   {"2.5E-1", true, true, 0.25},
        {".5", true, true, 0.5},       {"5.", true, true, 5},       {"1.5x", true, false, 0},
        {"1.5x", false, true, 1.5},    {"x", false, false, 0},      {"-.", false, false, 0},
        {"0e99999999999", true, true, 0}, {"1e", false, true, 1},  {"1e", true, false, 0},
    };
    for (const auto& c : cases) {
        double value = -1;
        EXPECT_EQ(player::parseDecimal(c.text, &value, c.strict), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_TRUE(std::isnan(player::parseNumberRadix("z", 10)));
    EXPECT_EQ(player::parseNumberRadix("101", 2), 5);
    EXPECT_EQ(player::parseNumberRadix(" -7f!", 16), -127);
    EXPECT_TRUE(std::isnan(player::parseNumberRadix("-", 10)));
    EXPECT_TRUE(std::isnan(player::parseNumberRadix("1", 1)));
}

TEST(NumberText, PrefixTestsAndCharacterHelpers)
{
    EXPECT_TRUE(player::hasHexPrefix("-0x1"));
    EXPECT_TRUE(player::hasHexPrefix("0X"));
    EXPECT_FALSE(player::hasHexPrefix("x0"));
    EXPECT_TRUE(player::isOctalLiteral("-017"));
    EXPECT_TRUE(player::isOctalLiteral("0"));
    EXPECT_FALSE(player::isOctalLiteral("018"));
    EXPECT_FALSE(player::isOctalLiteral("17"));
    EXPECT_EQ(player::digitValue36('Z'), 35);
    EXPECT_EQ(player::digitValue36('!'), -1);
    EXPECT_EQ(player::hexDigitValueWide('g'), -1);
    EXPECT_EQ(player::hexDigitValueWide('F'), 15);
    EXPECT_DOUBLE_EQ(player::scaleByPowerOfTen(-3, 5), 0.005);
    EXPECT_DOUBLE_EQ(player::scaleByPowerOfTen(5, 2), 200000);
}

TEST(NumberText, CarryIntoTheLeadingPositionOfSmallExponents)
{
    EXPECT_EQ(text(std::nextafter(1e-6, 0.0)), "1e-6");
    EXPECT_EQ(text(std::nextafter(1e-20, 0.0)), "1e-20");
}
