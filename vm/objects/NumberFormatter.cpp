#include "vm/objects/NumberFormatter.h"

#include "vm/objects/DigitGenerator.h"
#include "vm/objects/MathUtils.h"

#include <cmath>
#include <cstring>

namespace vm {

namespace {
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Digits of one conversion; once the generator is done, further places read
// as '0' unless the layout lets the digits simply end.
// Zero has no digit expansion of its own: it reads as the digit 0 at k = 1.
class DigitSource {
public:
    DigitSource(DigitGenerator& generator, bool zero) : generator(generator), zero(zero) {}

    bool hasMore() const { return !zero && !generator.isDone(); }
    char take()
    {
        int digit = zero ? -1 : generator.nextDigit();
        return digit < 0 ? '0' : char('0' + digit);
    }

private:
    DigitGenerator& generator;
    bool zero;
};

// Adds one to the last digit before end, carrying over '9's and across '.';
// the leading '0' of the buffer absorbs a carry out of the first digit.
void roundUp(char* start, char* end)
{
    for (char* p = end - 1; p >= start; --p) {
        if (*p == '.')
            continue;
        if (*p == '9') {
            *p = '0';
            continue;
        }
        ++*p;
        return;
    }
}

int writeDecimalInt(char* buffer, int32_t value)
{
    char digits[kIntegerTextBufferSize];
    int32_t length = sizeof digits;
    char* text = integerToText(value, digits, length, 10, false);
    std::memcpy(buffer, text, size_t(length));
    return length;
}
} // namespace

int formatDouble(char* buffer, DoubleFormat format, int count, double x, bool fixedRoundingCompat)
{
    if (isNaNValue(x)) {
        std::memcpy(buffer, "NaN", 3);
        return 3;
    }
    if (int infinite = isInfinite(x)) {
        const char* text = infinite > 0 ? "Infinity" : "-Infinity";
        size_t length = std::strlen(text);
        std::memcpy(buffer, text, length);
        return int(length);
    }
    int mode = int(format);
    if (mode == 0 && x >= -2147483647.0 && x <= 2147483647.0 && double(int32_t(x)) == x)
        return writeDecimalInt(buffer, int32_t(x));

    bool negative = x < 0;
    DigitGenerator generator(mode != 0, count, std::fabs(x));
    DigitSource digits(generator, x == 0);
    int k = x == 0 ? 1 : generator.k;
    int e = k - 1;
    int p = count;

    // Room for a sign in front and a leading '0' that can absorb a carry.
    char* const lead = buffer + 1;
    char* out = lead;
    *out++ = '0';
    bool exponential = false;
    bool roundingAllowed = true;
    bool wroteDot = false;

    bool fixedLayout = (mode == 0 && k >= 1 && k <= 21) || (mode == 1 && k >= 1) || (mode == 2 && k >= 1 && k <= p);
    bool leadingZeroLayout = (mode == 0 && e >= -6 && e <= -1) || (mode == 2 && k <= 0);
    if (fixedLayout) {
        for (int i = 0; i < k; ++i)
            *out++ = digits.take();
        int fractionDigits = 0;
        if (mode == 0) {
            *out++ = '.';
            wroteDot = true;
            while (digits.hasMore())
                *out++ = digits.take();
        } else if (mode == 1 && p > 0) {
            fractionDigits = p;
        } else if (mode == 2 && p > k) {
            fractionDigits = p - k;
        }
        if (fractionDigits > 0) {
            *out++ = '.';
            wroteDot = true;
            for (int i = 0; i < fractionDigits; ++i)
                *out++ = digits.take();
        }
    } else if (leadingZeroLayout) {
        *out++ = '.';
        wroteDot = true;
        if (e < -1 && x != 0) {
            for (int i = 0; i < -k; ++i)
                *out++ = '0';
        }
        if (mode == 0) {
            while (digits.hasMore())
                *out++ = digits.take();
        } else {
            for (int i = 0; i < p; ++i)
                *out++ = digits.take();
        }
    } else if (mode == 1) {
        *out++ = '.';
        wroteDot = true;
        int places = p;
        if (!fixedRoundingCompat) {
            while (places > 0 && k < 0) {
                *out++ = '0';
                ++k;
                --places;
            }
            while (places-- > 0)
                *out++ = digits.take();
        } else {
            int zeros = -k < p ? -k : p;
            for (int i = 0; i < zeros; ++i)
                *out++ = '0';
            places -= zeros;
            if (places == 0)
                roundingAllowed = false;
            while (places-- > 0)
                *out++ = digits.take();
        }
    } else {
        exponential = true;
        int wanted = mode == 0 ? p : (mode == 2 ? p : p + 1);
        *out++ = digits.take();
        bool more = mode == 0 ? digits.hasMore() : wanted > 1;
        if (more) {
            *out++ = '.';
            wroteDot = true;
            for (int i = 1; i < wanted && (mode != 0 || digits.hasMore()); ++i)
                *out++ = digits.take();
        }
    }

    if (roundingAllowed && digits.hasMore() && digits.take() >= '5')
        roundUp(lead, out);

    if (exponential && *lead == '1') {
        // The carry ran out of the first digit: 9.99 became 10.00.
        *lead = '0';
        lead[1] = '1';
        ++e;
    }

    if (mode == 0 && wroteDot) {
        while (out[-1] == '0')
            --out;
        if (out[-1] == '.')
            --out;
    }

    if (exponential) {
        *out++ = 'e';
        if (e >= 0)
            *out++ = '+';
        out += writeDecimalInt(out, e);
    }

    char* start = lead;
    if (start[0] == '0' && start + 1 < out && start[1] != '.')
        ++start;
    if (mode == 1 && p == 0 && fixedRoundingCompat) {
        char* dot = static_cast<char*>(std::memchr(start, '.', size_t(out - start)));
        if (dot)
            out = dot;
    }
    if (negative)
        *--start = '-';
    int length = int(out - start);
    std::memmove(buffer, start, size_t(length));
    return length;
}

int doubleToRadixString(char* buffer, int radix, double x)
{
    if (radix < 2 || radix > 36)
        return -1;
    double magnitude = std::fabs(x);
    if (magnitude < 1) {
        buffer[0] = '0';
        return 1;
    }
    char reversed[kRadixTextBufferSize];
    int count = 0;
    double value = std::floor(magnitude);
    while (value >= 1 && count < kRadixTextBufferSize) {
        // fmod is exact, so the digit is always in range; value - quotient * radix is not once
        // the product rounds.
        reversed[count++] = kDigits[int(std::fmod(value, radix))];
        value = std::floor(value / radix);
    }
    int length = 0;
    if (x < 0)
        buffer[length++] = '-';
    while (count > 0)
        buffer[length++] = reversed[--count];
    return length;
}

char* integerToText(int64_t value, char* buffer, int32_t& length, int radix, bool isUnsigned)
{
    if (radix < 2 || radix > 36)
        return nullptr;
    char* end = buffer + length;
    char* p = end;
    bool negative = !isUnsigned && value < 0;
    uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    do {
        *--p = kDigits[magnitude % unsigned(radix)];
        magnitude /= unsigned(radix);
    } while (magnitude);
    if (negative)
        *--p = '-';
    length = int32_t(end - p);
    return p;
}

} // namespace vm
