#include "player/NumberText.h"

#include <cmath>
#include <cstring>

#include "player/CStringFunctions.h"
#include "player/NumberUtils.h"

namespace player {

namespace {

constexpr int kSignificantDigits = 15;

template <typename Char>
std::size_t writeInteger(std::int64_t value, int radix, Char* out)
{
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    std::size_t length = 0;
    if (value < 0) {
        out[length++] = '-';
        magnitude = 0 - magnitude;
    }
    Char digits[64];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<Char>("0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<unsigned>(radix)]);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    while (count)
        out[length++] = digits[--count];
    out[length] = 0;
    return length;
}

bool isSpace(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

template <typename Char>
bool parseIntegerRadixChars(const Char* text, std::int32_t* out, int radix, bool strict)
{
    if (!text || radix < 2 || radix > 36)
        return false;
    while (isSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    if (!*text)
        return false;
    std::uint32_t value = 0;
    int digits = 0;
    for (; *text; ++text, ++digits) {
        int digit = *text > 0x7F ? -1 : digitValue36(static_cast<int>(*text));
        if (digit < 0 || digit >= radix)
            break;
        value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digit);
    }
    if (*text && (strict || digits == 0))
        return false;
    if (out)
        *out = static_cast<std::int32_t>(negative ? 0u - value : value);
    return true;
}

}  // namespace

double scaleByPowerOfTen(int exponent, double x)
{
    bool divide = exponent < 0;
    unsigned bits = divide ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    double factor = 10;
    for (; bits; bits >>= 1, factor *= factor) {
        if (bits & 1)
            x = divide ? x / factor : x * factor;
    }
    return x;
}

std::size_t formatNumberText(double value, char (&buffer)[kNumberTextCapacity])
{
    auto finish = [&buffer](const char* text) {
        std::size_t length = std::strlen(text);
        std::memcpy(buffer, text, length + 1);
        return length;
    };
    if (std::isnan(value))
        return finish("NaN");
    if (std::isinf(value))
        return finish(value < 0 ? "-Infinity" : "Infinity");
    if (value >= -2147483647.0 && value <= 2147483647.0 && static_cast<std::int32_t>(value) == value)
        return writeInteger(static_cast<std::int32_t>(value), 10, buffer);

    std::size_t length = 0;
    if (value < 0)
        buffer[length++] = '-';
    double x = std::fabs(value);
    int binaryExponent = 0;
    std::frexp(x, &binaryExponent);
    double estimate = (binaryExponent - 1) * 0.301029995663981;
    int e = static_cast<int>(estimate < 0 ? estimate - 0.5 : estimate + 0.5);
    double f = scaleByPowerOfTen(-e, x);
    if (static_cast<long long>(f) == 0) {
        f = scaleByPowerOfTen(1 - e, x);
        --e;
    }
    if (static_cast<long long>(f) > 9) {
        f = scaleByPowerOfTen(-e - 1, x);
        ++e;
    }

    // The text after the sign; a leading "0" is the carry position for rounding.
    char text[kNumberTextCapacity];
    int n = 0;
    auto digit = [&f] {
        int d = static_cast<int>(f);
        if (d > 9)
            d = 9;
        if (d < 0)
            d = 0;
        f = (f - d) * 10;
        return static_cast<char>('0' + d);
    };
    auto digits = [&](int count) {
        for (int i = 0; i < count; ++i)
            text[n++] = digit();
    };
    bool hasExponent = false;
    if (e >= -5 && e <= -1) {
        text[n++] = '0';
        text[n++] = '0';
        text[n++] = '.';
        for (int i = 0; i < -e - 1; ++i)
            text[n++] = '0';
        digits(kSignificantDigits);
    } else if (e >= 0 && e <= 14) {
        text[n++] = '0';
        digits(e + 1);
        text[n++] = '.';
        digits(14 - e);
    } else {
        hasExponent = true;
        if (e < 0)
            text[n++] = '0';
        digits(1);
        text[n++] = '.';
        digits(14);
    }
    if (digit() > '4') {
        for (int i = n - 1; i >= 0; --i) {
            if (text[i] == '.')
                continue;
            if (text[i] == '9') {
                text[i] = '0';
                continue;
            }
            ++text[i];
            break;
        }
    }
    while (n > 0 && text[n - 1] == '0')
        --n;
    if (n > 0 && text[n - 1] == '.')
        --n;
    if (hasExponent) {
        bool anyNonZero = false;
        for (int i = 0; i < n; ++i)
            anyNonZero |= text[i] >= '1' && text[i] <= '9';
        // A carry that ran through every digit, lost off the front or caught by the carry
        // position, leaves a power of ten: write it as 1 with the next exponent, never "10e-7".
        bool carriedIntoLead = e < 0 && text[0] == '1';
        if (!anyNonZero || carriedIntoLead) {
            n = 0;
            text[n++] = '1';
            ++e;
        }
        text[n++] = 'e';
        if (e > 0)
            text[n++] = '+';
        n += static_cast<int>(writeInteger(e, 10, text + n));
    }
    text[n] = '\0';
    const char* start = text;
    if (n > 1 && text[0] == '0' && text[1] != '.')
        ++start;
    std::size_t rest = std::strlen(start);
    std::memcpy(buffer + length, start, rest + 1);
    return length + rest;
}

char* numberToCString(double value)
{
    char buffer[kNumberTextCapacity];
    std::size_t length = formatNumberText(value, buffer);
    return duplicateBytes(buffer, length);
}

void numberToString16(char16_t (&buffer)[kNumberTextCapacity], double value)
{
    char text[kNumberTextCapacity];
    std::size_t length = formatNumberText(value, text);
    for (std::size_t i = 0; i <= length; ++i)
        buffer[i] = static_cast<unsigned char>(text[i]);
}

char* integerToCString(std::int64_t value, int radix)
{
    if (radix < 2 || radix > 36)
        return nullptr;
    char buffer[72];
    std::size_t length = writeInteger(value, radix, buffer);
    return duplicateBytes(buffer, length);
}

int integerToString16(std::int32_t value, char16_t (&buffer)[kNumberTextCapacity + 2], int radix)
{
    if (radix < 2 || radix > 36)
        return 0;
    writeInteger(value, radix, buffer);
    return 1;
}

bool parseIntegerRadix(const char* text, std::int32_t* out, int radix, bool strict)
{
    return parseIntegerRadixChars(text, out, radix, strict);
}

bool parseIntegerRadix16(const char16_t* text, std::int32_t* out, int radix, bool strict)
{
    return parseIntegerRadixChars(text, out, radix, strict);
}

bool parseDecimal(const char* text, double* out, bool strict)
{
    if (!text)
        return false;
    bool negative = false;
    const char* c = skipSign(skipWhitespace(text), &negative);
    const char* firstDigit = c;
    int integerDigits = 0;
    while (*c >= '0' && *c <= '9') {
        ++c;
        ++integerDigits;
    }
    const char* fractionStart = nullptr;
    int fractionDigits = 0;
    if (*c == '.') {
        fractionStart = ++c;
        while (*c >= '0' && *c <= '9') {
            ++c;
            ++fractionDigits;
        }
    }
    if (integerDigits + fractionDigits == 0)
        return false;
    long exponent = 0;
    if (*c == 'e' || *c == 'E') {
        bool exponentNegative = false;
        const char* e = skipSign(c + 1, &exponentNegative);
        if (*e >= '0' && *e <= '9') {
            for (; *e >= '0' && *e <= '9'; ++e) {
                // Beyond a few thousand every result is already zero or infinite.
                if (exponent < 100000)
                    exponent = exponent * 10 + (*e - '0');
            }
            if (exponentNegative)
                exponent = -exponent;
            c = e;
        }
    }
    if (strict && *c)
        return false;
    double value = 0;
    int position = integerDigits - 1 + static_cast<int>(exponent);
    auto addDigits = [&](const char* from, int count) {
        for (int i = 0; i < count; ++i, --position) {
            if (from[i] != '0')
                value += scaleByPowerOfTen(position, from[i] - '0');
        }
    };
    addDigits(firstDigit, integerDigits);
    if (fractionStart)
        addDigits(fractionStart, fractionDigits);
    if (out)
        *out = negative ? -value : value;
    return true;
}

double parseNumberRadix(const char* text, int radix)
{
    if (!text || radix < 2 || radix > 36)
        return quietNaN();
    bool negative = false;
    const char* c = skipSign(skipWhitespace(text), &negative);
    if (!*c)
        return quietNaN();
    double value = 0;
    int digits = 0;
    for (; *c; ++c, ++digits) {
        int digit = digitValue36(static_cast<unsigned char>(*c));
        if (digit < 0 || digit >= radix)
            break;
        value = value * radix + digit;
    }
    if (!digits)
        return quietNaN();
    return negative ? -value : value;
}

bool hasHexPrefix(const char* text)
{
    if (!text)
        return false;
    bool negative = false;
    const char* c = skipSign(text, &negative);
    return c[0] == '0' && (c[1] == 'x' || c[1] == 'X');
}

bool isOctalLiteral(const char* text)
{
    if (!text)
        return false;
    bool negative = false;
    const char* c = skipSign(text, &negative);
    if (*c != '0')
        return false;
    for (++c; *c; ++c) {
        if (*c < '0' || *c > '7')
            return false;
    }
    return true;
}

const char* skipWhitespace(const char* text)
{
    while (text && isSpace(*text))
        ++text;
    return text;
}

const char* skipSign(const char* text, bool* negative)
{
    if (negative)
        *negative = false;
    if (text && (*text == '+' || *text == '-')) {
        if (negative)
            *negative = *text == '-';
        ++text;
    }
    return text;
}

int digitValue36(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

int hexDigitValueWide(int c)
{
    int value = digitValue36(c);
    return value < 16 ? value : -1;
}

}  // namespace player
