#include "vm/objects/DigitGenerator.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

using vm::DigitGenerator;

namespace {
struct Digits {
    std::string digits;
    int k;
};

Digits shortest(double x)
{
    DigitGenerator generator(false, 0, x);
    Digits result {"", generator.k};
    for (int d = generator.nextDigit(); d >= 0; d = generator.nextDigit())
        result.digits += char('0' + d);
    return result;
}

// The shortest round-trip digits of the standard library, as digits and k.
Digits oracle(double x)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    std::string text(buffer, end);
    size_t e = text.find('e');
    Digits result {"", std::stoi(text.substr(e + 1)) + 1};
    for (size_t i = 0; i < e; ++i) {
        if (text[i] != '.')
            result.digits += text[i];
    }
    return result;
}

// The generator rounds an exact tie in the last digit up, where the standard
// library rounds it to even; both read back as the same double.
bool sameOrTieRoundedUp(const Digits& got, const Digits& want, double x)
{
    if (got.digits == want.digits && got.k == want.k)
        return true;
    if (got.k != want.k || got.digits.size() != want.digits.size())
        return false;
    char buffer[1200];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 800);
    std::string exact;
    for (char* p = buffer; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            exact += *p;
    }
    size_t n = want.digits.size();
    if (exact.compare(0, n, want.digits) != 0 || exact[n] != '5' ||
        exact.find_first_not_of('0', n + 1) < exact.size())
        return false;
    std::string roundedUp = want.digits;
    size_t i = n;
    while (i > 0 && roundedUp[i - 1] == '9')
        roundedUp[--i] = '0';
    if (i == 0)
        return false;
    ++roundedUp[i - 1];
    return got.digits == roundedUp;
}
} // namespace

TEST(DigitGeneratorTest, WorkedExamples)
{
    Digits tenth = shortest(0.1);
    EXPECT_EQ(tenth.digits, "1");
    EXPECT_EQ(tenth.k, 0);
    Digits big = shortest(1e23);
    EXPECT_EQ(big.digits, "1");
    EXPECT_EQ(big.k, 24);
    Digits twoTo53 = shortest(9007199254740992.0);
    EXPECT_EQ(twoTo53.digits, "9007199254740992");
    EXPECT_EQ(twoTo53.k, 16);
    Digits tie = shortest(std::ldexp(1.0, -25));
    EXPECT_EQ(tie.digits, "29802322387695313");
}

TEST(DigitGeneratorTest, PowersOfTwoAndSubnormalsAreShortest)
{
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        double x = std::ldexp(1.0, exponent);
        Digits got = shortest(x);
        Digits want = oracle(x);
        ASSERT_TRUE(sameOrTieRoundedUp(got, want, x)) << "2^" << exponent << ": " << got.digits << " want " << want.digits;
    }
    for (double x : {5e-324, 1e-323, 2.2250738585072009e-308, 2.2250738585072014e-308, 1.7976931348623157e308}) {
        Digits got = shortest(x);
        Digits want = oracle(x);
        EXPECT_EQ(got.digits, want.digits) << x;
        EXPECT_EQ(got.k, want.k) << x;
    }
}

TEST(DigitGeneratorTest, ShortestDigitsMatchTheStandardLibraryOnRandomDoubles)
{
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 200000; ++i) {
        double x = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFull);
        if (!std::isfinite(x) || x == 0)
            continue;
        Digits got = shortest(x);
        Digits want = oracle(x);
        ASSERT_TRUE(sameOrTieRoundedUp(got, want, x)) << std::hexfloat << x << ": " << got.digits << " want " << want.digits;
    }
    std::uniform_real_distribution<double> ordinary(0, 1e6);
    for (int i = 0; i < 100000; ++i) {
        double x = ordinary(random);
        Digits got = shortest(x);
        Digits want = oracle(x);
        ASSERT_TRUE(sameOrTieRoundedUp(got, want, x)) << std::hexfloat << x << ": " << got.digits << " want " << want.digits;
    }
}

TEST(DigitGeneratorTest, FixedModeRunsFurtherThanShortest)
{
    DigitGenerator generator(true, 3, 0.1);
    std::string digits;
    for (int d = generator.nextDigit(); d >= 0 && digits.size() < 40; d = generator.nextDigit())
        digits += char('0' + d);
    EXPECT_EQ(generator.k, 0);
    EXPECT_GT(digits.size(), 1u);
    EXPECT_EQ(digits.substr(0, 17), "10000000000000000");
}
