#include "vm/objects/NumberParser.h"

#include "vm/abc/BigInteger.h"
#include "vm/objects/DigitGenerator.h"
#include "vm/objects/MathUtils.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vm {

namespace {
// Exact in the 64-bit mantissa of the extended type up to 10^27.
const long double kExactExtendedPowersOfTen[28] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L,
};

// digits * 10^exponent for up to 19 digits and |exponent| <= 27 in one
// extended-precision operation. The result can be off only when it lies
// within one extended unit of a point halfway between two doubles; then the
// caller takes the exact path.
bool extendedFastPath(uint64_t digits, int exponent, double& result)
{
    long double value = exponent >= 0 ? (long double)digits * kExactExtendedPowersOfTen[exponent]
                                      : (long double)digits / kExactExtendedPowersOfTen[-exponent];
    int binaryExponent = 0;
    long double fraction = frexpl(value, &binaryExponent);
    uint64_t mantissa = uint64_t(ldexpl(fraction, 64));
    uint64_t dropped = mantissa & 0x7FF;
    if (dropped >= 0x3FF && dropped <= 0x401)
        return false;
    result = double(value);
    return true;
}

const double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Enough digits to decide the rounding of any decimal: no midpoint between
// two doubles has more significant digits than this.
constexpr int kMaxSignificantDigits = 780;

bool isDecimalDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

int32_t skipWhitespace(const NumberText& text, int32_t i)
{
    while (i < text.length && isNumberWhitespace(text.at(i)))
        ++i;
    return i;
}

bool matchesAt(const NumberText& text, int32_t i, const char* word)
{
    for (; *word; ++word, ++i) {
        if (i >= text.length || text.at(i) != uint32_t(uint8_t(*word)))
            return false;
    }
    return true;
}

// digits * 10^exponent made comparable with factor * 2^binaryExponent as two
// integers: the powers of ten are computed once per conversion.
class ExactDecimal {
public:
    ExactDecimal(const BigInteger& digits, int decimalExponent)
        : scaledDigits(digits)
    {
        BigInteger power;
        if (decimalExponent >= 0) {
            powerOfTen(decimalExponent, power);
            BigInteger::mult(scaledDigits, power, scaledDigits);
            divisor.setFromUint64(1);
        } else {
            powerOfTen(-decimalExponent, divisor);
        }
    }

    int compare(const BigInteger& factor, int binaryExponent) const
    {
        BigInteger left = scaledDigits;
        BigInteger right;
        BigInteger::mult(factor, divisor, right);
        if (binaryExponent >= 0)
            right.lshift(binaryExponent, right);
        else
            left.lshift(-binaryExponent, left);
        return BigInteger::compare(left, right);
    }

private:
    BigInteger scaledDigits;
    BigInteger divisor;
};

// Moves a close estimate to the double nearest the exact value, ties to
// even, by exact comparison with the midpoints around it.
double roundCorrectly(const ExactDecimal& exact, double estimate)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    double x = std::isinf(estimate) ? kMax : estimate;
    for (;;) {
        int exponent = 0;
        uint64_t f;
        int e;
        if (x == 0) {
            f = 0;
            e = -1074;
        } else {
            double fraction = std::frexp(x, &exponent);
            f = uint64_t(std::ldexp(fraction, 53));
            e = exponent - 53;
            if (e < -1074) {
                f = uint64_t(std::ldexp(x, 1074));
                e = -1074;
            }
        }
        int above = exact.compare(BigInteger(2 * f + 1), e - 1);
        if (above > 0 || (above == 0 && (f & 1))) {
            if (x == kMax)
                return std::numeric_limits<double>::infinity();
            x = std::nextafter(x, std::numeric_limits<double>::infinity());
            continue;
        }
        if (x == 0)
            return 0;
        bool narrowBelow = f == (uint64_t(1) << 52) && e > -1074;
        int below = narrowBelow ? exact.compare(BigInteger(4 * f - 1), e - 2) : exact.compare(BigInteger(2 * f - 1), e - 1);
        if (below < 0 || (below == 0 && (f & 1))) {
            x = std::nextafter(x, 0.0);
            continue;
        }
        return x;
    }
}

// digits * 10^exponent for a digit run too long or an exponent too large for
// one exact double operation.
double decimalToDouble(const NumberText& text, int32_t start, int32_t end, int exponent)
{
    BigInteger digits;
    int significant = 0;
    int dropped = 0;
    bool sticky = false;
    uint64_t leading = 0;
    int leadingCount = 0;
    for (int32_t i = start; i < end; ++i) {
        uint32_t c = text.at(i);
        if (!isDecimalDigit(c))
            continue;
        uint32_t digit = c - '0';
        if (significant == 0 && digit == 0)
            continue;
        if (significant < kMaxSignificantDigits) {
            digits.multAndIncrementBy(10, digit);
            ++significant;
            if (leadingCount < 19) {
                leading = leading * 10 + digit;
                ++leadingCount;
            }
        } else {
            ++dropped;
            sticky |= digit != 0;
        }
    }
    if (significant == 0)
        return 0;
    exponent += dropped;
    if (sticky) {
        // A digit 1 beyond the kept ones stands for everything dropped.
        digits.multAndIncrementBy(10, 1);
        --exponent;
        ++significant;
    }
    int magnitude = significant + exponent - 1;
    if (magnitude > 308)
        return std::numeric_limits<double>::infinity();
    if (magnitude < -325)
        return 0;
    long double estimate = (long double)leading * std::pow(10.0L, (long double)(exponent + significant - leadingCount));
    return roundCorrectly(ExactDecimal(digits, exponent), double(estimate));
}

constexpr int32_t kMaxFromCharsRun = 128;

// digits * 10^exponent through from_chars for an 8-bit run, which rounds
// correctly and to even as the exact path does; a run it cannot hold or a
// value out of its range goes the exact way.
bool fromCharsFastPath(const NumberText& text, int32_t start, int32_t end, int exponent, double& result)
{
    if (text.wide || end - start > kMaxFromCharsRun)
        return false;
    char buffer[kMaxFromCharsRun + 16];
    int length = 0;
    const char* chars = static_cast<const char*>(text.chars);
    for (int32_t i = start; i < end; ++i) {
        if (chars[i] != '.')
            buffer[length++] = chars[i];
    }
    buffer[length++] = 'e';
    char* textEnd = std::to_chars(buffer + length, buffer + sizeof buffer, exponent).ptr;
    auto [parsedEnd, error] = std::from_chars(buffer, textEnd, result);
    return error == std::errc() && parsedEnd == textEnd;
}

bool parse(const NumberText& source, double& value, bool strict, bool stopAtNumberEnd, bool fast);
} // namespace

bool isNumberWhitespace(uint32_t c)
{
    return (c >= 9 && c <= 13) || c == 32 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

bool parseDecimal(const NumberText& text, double& value, bool strict, bool stopAtNumberEnd)
{
    return parse(text, value, strict, stopAtNumberEnd, true);
}

bool parseDecimalExact(const NumberText& text, double& value, bool strict, bool stopAtNumberEnd)
{
    return parse(text, value, strict, stopAtNumberEnd, false);
}

namespace {
// Most texts are a plain decimal of 8-bit characters, a sign at most in front and nothing after:
// from_chars reads them as they stand, rounding correctly and to even as the exact path does. A
// text it does not take whole (whitespace, an exponent without digits, a second dot, a NUL, hex,
// a value out of range) goes the long way. Short texts only, so that the long way's cap on the
// exponent can never matter.
bool plainDecimal(const NumberText& text, double& value)
{
    if (text.wide || text.length == 0 || text.length > 1024)
        return false;
    const char* p = static_cast<const char*>(text.chars);
    const char* end = p + text.length;
    bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    if (p == end || !(isDecimalDigit(uint8_t(*p)) || *p == '.'))
        return false;
    double result = 0;
    auto [stop, error] = std::from_chars(p, end, result);
    if (error != std::errc() || stop != end)
        return false;
    value = negative ? -result : result;
    return true;
}

bool parse(const NumberText& source, double& value, bool strict, bool stopAtNumberEnd, bool fast)
{
    if (fast && plainDecimal(source, value))
        return true;
    NumberText text = source;
    for (int32_t i = 0; i < text.length; ++i) {
        if (text.at(i) == 0) {
            text.length = i;
            break;
        }
    }
    int32_t i = skipWhitespace(text, 0);
    if (i == text.length) {
        value = 0;
        return strict;
    }
    bool negative = false;
    if (text.at(i) == '+' || text.at(i) == '-') {
        negative = text.at(i) == '-';
        ++i;
    }
    int32_t mantissaStart = i;
    int digitCount = 0;
    while (i < text.length && isDecimalDigit(text.at(i))) {
        ++i;
        ++digitCount;
    }
    if (i < text.length && text.at(i) == '.') {
        ++i;
        while (i < text.length && isDecimalDigit(text.at(i))) {
            ++i;
            ++digitCount;
        }
    }
    int32_t mantissaEnd = i;

    if (digitCount == 0) {
        int32_t j = skipWhitespace(text, mantissaStart);
        if (!matchesAt(text, j, "Infinity"))
            return false;
        j += 8;
        if (j < text.length && !isNumberWhitespace(text.at(j)))
            return false;
        if (strict && skipWhitespace(text, j) != text.length)
            return false;
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }

    int exponent = 0;
    if (i < text.length && (text.at(i) == 'e' || text.at(i) == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < text.length && (text.at(i) == '+' || text.at(i) == '-')) {
            exponentNegative = text.at(i) == '-';
            ++i;
            // Only a minus that ends the text fails; any other sign without digits is exponent 0.
            if (exponentNegative && i == text.length)
                return false;
        }
        while (i < text.length && isDecimalDigit(text.at(i))) {
            if (exponent < 100000)
                exponent = exponent * 10 + int(text.at(i) - '0');
            ++i;
        }
        if (exponentNegative)
            exponent = -exponent;
    }
    if (strict && skipWhitespace(text, i) != text.length)
        return false;

    int32_t runEnd = mantissaEnd;
    if (!stopAtNumberEnd && !strict) {
        while (runEnd < text.length && (isDecimalDigit(text.at(runEnd)) || text.at(runEnd) == '.'))
            ++runEnd;
    }
    // Each '.' restarts the count: only digits after the last one are fraction.
    int fractionDigits = 0;
    int runDigits = 0;
    double small = 0;
    uint64_t digits19 = 0;
    for (int32_t j = mantissaStart; j < runEnd; ++j) {
        uint32_t c = text.at(j);
        if (c == '.') {
            fractionDigits = 0;
            continue;
        }
        ++fractionDigits;
        ++runDigits;
        if (runDigits < 16)
            small = small * 10 + (c - '0');
        if (runDigits <= 19)
            digits19 = digits19 * 10 + (c - '0');
    }
    bool sawDot = false;
    for (int32_t j = mantissaStart; j < runEnd && !sawDot; ++j)
        sawDot = text.at(j) == '.';
    if (!sawDot)
        fractionDigits = 0;
    exponent -= fractionDigits;

    double result;
    if (runDigits < 16 && exponent >= -22 && exponent <= 22)
        result = exponent >= 0 ? small * kExactPowersOfTen[exponent] : small / kExactPowersOfTen[-exponent];
    else if (!(fast && fromCharsFastPath(text, mantissaStart, runEnd, exponent, result)) &&
             !(runDigits <= 19 && exponent >= -27 && exponent <= 27 && extendedFastPath(digits19, exponent, result)))
        result = decimalToDouble(text, mantissaStart, runEnd, exponent);
    value = negative ? -result : result;
    return true;
}
} // namespace

double parseRadixInteger(const NumberText& text, int radix, bool strict)
{
    int32_t i = skipWhitespace(text, 0);
    bool negative = false;
    if (i < text.length && (text.at(i) == '+' || text.at(i) == '-')) {
        negative = text.at(i) == '-';
        ++i;
    }
    if (text.length - i >= 2 && text.at(i) == '0' && (text.at(i + 1) == 'x' || text.at(i + 1) == 'X') &&
        (radix == 0 || radix == 16)) {
        i += 2;
        radix = 16;
    } else if (radix == 0) {
        radix = 10;
    }
    if (radix < 2 || radix > 36)
        return vmNaN();

    auto digitValue = [&](int32_t at) -> int {
        uint32_t c = text.at(at);
        int digit = 99;
        if (isDecimalDigit(c))
            digit = int(c - '0');
        else if (c >= 'a' && c <= 'z')
            digit = int(c - 'a') + 10;
        else if (c >= 'A' && c <= 'Z')
            digit = int(c - 'A') + 10;
        return digit < radix ? digit : -1;
    };

    int32_t digitsStart = i;
    double value = 0;
    while (i < text.length && digitValue(i) >= 0) {
        value = value * radix + digitValue(i);
        ++i;
    }
    int32_t digitsEnd = i;
    if (digitsEnd == digitsStart)
        return vmNaN();
    if (strict && skipWhitespace(text, i) != text.length)
        return vmNaN();

    if (value >= 9007199254740992.0 && (radix & (radix - 1)) == 0) {
        // Exact for power-of-two radices: 53 bits kept, then round half to even.
        int bitsPerDigit = __builtin_ctz(unsigned(radix));
        uint64_t mantissa = 0;
        int kept = 0;
        int droppedBits = 0;
        int roundBit = -1;
        bool sticky = false;
        for (int32_t j = digitsStart; j < digitsEnd; ++j) {
            int digit = digitValue(j);
            for (int b = bitsPerDigit - 1; b >= 0; --b) {
                int bit = (digit >> b) & 1;
                if (kept == 0 && bit == 0)
                    continue;
                if (kept < 53) {
                    mantissa = (mantissa << 1) | unsigned(bit);
                    ++kept;
                } else {
                    if (roundBit < 0)
                        roundBit = bit;
                    else
                        sticky |= bit != 0;
                    ++droppedBits;
                }
            }
        }
        if (roundBit == 1 && (sticky || (mantissa & 1)))
            ++mantissa;
        value = std::ldexp(double(mantissa), droppedBits);
    }
    return negative ? -value : value;
}

double stringToNumber(const NumberText& text, bool stopAtNumberEnd)
{
    if (text.length == 0)
        return 0;
    double value = 0;
    if (parseDecimal(text, value, true, stopAtNumberEnd))
        return value;
    double integer = parseRadixInteger(text, 0, true);
    return integer;
}

} // namespace vm
