#include "vm/objects/NumberFormatter.h"

#include "vm/objects/DigitGenerator.h"
#include "vm/objects/DecimalDigits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vm {

namespace {
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

using Wide = unsigned __int128;

constexpr int kMaxFastDigits = 64;

// Digits of one conversion, one at a time from the exact generator, or from
// a buffer the fast path filled; once either runs out, further places read
// as '0' unless the layout lets the digits simply end.
class GeneratedDigits {
public:
    explicit GeneratedDigits(DigitGenerator& generator) : generator(generator) {}

    bool hasMore() const { return !generator.isDone(); }
    char take()
    {
        int digit = generator.nextDigit();
        return digit < 0 ? '0' : char('0' + digit);
    }

private:
    DigitGenerator& generator;
};

class BufferedDigits {
public:
    BufferedDigits(const char* digits, int count) : digits(digits), count(count) {}

    bool hasMore() const { return next < count; }
    char take() { return next < count ? digits[next++] : '0'; }

private:
    const char* digits;
    int count;
    int next = 0;
};

struct FastDigits {
    char text[kMaxFastDigits];
    int count = 0;
    int k = 0;
};

constexpr uint64_t kPowersOfFive[23] = {
    1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull, 1953125ull, 9765625ull,
    48828125ull, 244140625ull, 1220703125ull, 6103515625ull, 30517578125ull, 152587890625ull,
    762939453125ull, 3814697265625ull, 19073486328125ull, 95367431640625ull, 476837158203125ull,
    2384185791015625ull,
};

constexpr uint64_t kPowersOfTen[19] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull,
};

// x = significand * 2^exponent with an odd significand.
struct BinaryParts {
    uint64_t significand;
    int exponent;
};

BinaryParts oddBinaryParts(double x)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    uint64_t significand = bits & ((uint64_t(1) << 52) - 1);
    int biased = int(bits >> 52) & 0x7FF;
    int exponent = biased == 0 ? -1074 : biased - 1075;
    if (biased != 0)
        significand |= uint64_t(1) << 52;
    int zeros = __builtin_ctzll(significand);
    return {significand >> zeros, exponent + zeros};
}

// Whether 10^place divides x, that is x has no digit below that place.
bool endsAbove(double x, int place)
{
    BinaryParts parts = oddBinaryParts(x);
    if (place <= 0)
        return place <= parts.exponent;
    return parts.exponent >= place && place < 23 && parts.significand % kPowersOfFive[place] == 0;
}

// Copies count digits; the few of shortest texts in one fixed-size move the
// compiler keeps inline, which may copy past count: every buffer here has room.
void copyDigits(char* to, const char* from, int count)
{
    if (count <= 16)
        std::memcpy(to, from, 16);
    else
        std::memcpy(to, from, size_t(count));
}

// The digits of m (above 0, below 10^18), written where they end up.
void setDecimal(FastDigits& out, uint64_t m, int exponent)
{
    int magnitude = (64 - std::countl_zero(m)) * 1233 >> 12;
    out.count = magnitude + (m >= kPowersOfTen[magnitude]);
    writeDecimalBefore(out.text + out.count, m);
    out.k = out.count + exponent;
}

// The shortest digits of an x that is m / 10^n exactly with m below 10^15:
// doubles tell every decimal of 15 digits apart, so no other decimal of that
// length or shorter reads back as x. The counters and prices scripts print
// are such numbers, and their digits come cheaper this way.
bool shortDecimalDigits(double x, FastDigits& out)
{
    constexpr uint64_t kLimit = 999999999999999ull;
    BinaryParts parts = oddBinaryParts(x);
    if (parts.exponent >= 0) {
        if (parts.exponent >= 50 || parts.significand > kLimit >> parts.exponent)
            return false;
        setDecimal(out, parts.significand << parts.exponent, 0);
        return true;
    }
    int n = -parts.exponent;
    if (n >= 23 || parts.significand > kLimit / kPowersOfFive[n])
        return false;
    setDecimal(out, parts.significand * kPowersOfFive[n], -n);
    return true;
}

// The exponent frexp answers for a finite positive x: x = 0.5..1 * 2^exponent.
int binaryExponentOf(double x)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int biased = int(bits >> 52);
    if (biased != 0)
        return biased - 1022;
    return -1021 - std::countl_zero(bits << 12);
}

// floor(log10 x) + 1 for a finite positive x, from its binary exponent and
// one comparison. Near a power of ten that is not a double the answer may be
// off by one; the caller checks it against the digits it gets.
int decimalPlaceOf(double x)
{
    static constexpr double kPowers[] = {
        1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
        1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,  1e7,
        1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21, 1e22};
    constexpr int kZero = 22;
    constexpr double kLog10Of2 = 0.30102999566398120;
    int estimate = int(std::floor((binaryExponentOf(x) - 1) * kLog10Of2));
    if (estimate < -kZero || estimate >= kZero)
        return int(std::floor(std::log10(x))) + 1;
    return x >= kPowers[kZero + estimate + 1] ? estimate + 2 : estimate + 1;
}

// Digits a fixed-count format reads: all it lays out plus the one it rounds by.
int fixedDigitsRead(DoubleFormat format, int count, int k)
{
    if (format == DoubleFormat::Precision)
        return count + 1;
    if (format == DoubleFormat::Exponential)
        return count + 2;
    int laidOut = k >= 1 ? k + count : std::max(0, count + k);
    return laidOut + 1;
}

constexpr int kGuardDigits = 4;
constexpr int kGuardLimit = 10000;
// Below 2^116, where x scaled by a power of ten is found in one multiply.
constexpr int kMaxScaledDigits = 34;

// 10^n for n up to 36.
Wide wideDecimalUnit(int n)
{
    if (n <= 18)
        return kPowersOfTen[n];
    return Wide(kPowersOfTen[n - 18]) * kPowersOfTen[18];
}

// The digits a fixed-count format reads, from x scaled by a power of ten.
// The generator's digits are the shortest within a gap of ulp/2 * 10^-count
// around x, so they match x's own digits up to the rounding one unless x
// lies exact there, or its digits beyond lie farther than that gap from a
// boundary; four guard digits show which, and anything closer goes the
// exact way. The scaled x may be one over in the last guard digit, where x
// lies just below its next unit; that reaches the digits read only through
// guard digits that become 0000, and those go the exact way too.
bool fastFixedDigits(DoubleFormat format, int count, double x, FastDigits& out)
{
    // An estimate of where the first digit stands that is off by one shows
    // in the count of digits read, and goes the exact way.
    int k = decimalPlaceOf(x);
    int wanted = fixedDigitsRead(format, count, k);
    int read = wanted + kGuardDigits;
    Wide scaled = 0;
    if (read > kMaxScaledDigits || !timesPowerOfTen(x, read - k, scaled))
        return false;
    if (scaled < wideDecimalUnit(read - 1) || scaled >= wideDecimalUnit(read))
        return false;
    if (read <= 19) {
        writeDecimalBefore(out.text + read, uint64_t(scaled));
    } else {
        constexpr uint64_t kSixteenDigits = 10000000000000000ull;
        std::memset(out.text + read - 16, '0', 16);
        writeDecimalBefore(out.text + read, uint64_t(scaled % kSixteenDigits));
        writeDecimalBefore(out.text + read - 16, uint64_t(scaled / kSixteenDigits));
    }
    int lastPlace = k - wanted;

    // Gap over the place of the rounding digit, kept below half a guard unit with a margin.
    int binaryExponent = binaryExponentOf(x);
    constexpr double kLog2Of10 = 3.321928094887362;
    double gapLog2 = (binaryExponent - 54) - (count + lastPlace) * kLog2Of10;
    if (gapLog2 > -2 - kGuardDigits * kLog2Of10)
        return false;

    int guard = 0;
    for (int i = wanted; i < wanted + kGuardDigits; ++i)
        guard = guard * 10 + (out.text[i] - '0');
    bool exact = endsAbove(x, lastPlace);
    if (exact ? guard != 0 : guard < 1 || guard > kGuardLimit - 2)
        return false;
    out.count = wanted;
    out.k = k;
    return true;
}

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

// Writes value's decimal digits, at least minDigits of them with leading zeros.
char* writeDigits(char* out, uint64_t value, int minDigits)
{
    char text[24];
    char* const end = text + sizeof text;
    char* start = writeDecimalBefore(end, value);
    while (end - start < minDigits)
        *--start = '0';
    std::memcpy(out, start, size_t(end - start));
    return out + (end - start);
}

// ToString's exponential layout keeps the count's digits (15), rounded up by
// the next one alone, with no zero trailing; a carry out of the first digit
// makes it 1 at the next power of ten.
int layOutShortestExponential(char* buffer, double x, int kept, FastDigits& digits)
{
    char* text = digits.text;
    int count = digits.count;
    int e = digits.k - 1;
    kept = std::max(kept, 1);
    if (count > kept) {
        bool up = text[kept] >= '5';
        count = kept;
        if (up) {
            while (count > 0 && text[count - 1] == '9')
                --count;
            if (count == 0) {
                text[0] = '1';
                count = 1;
                ++e;
            } else {
                ++text[count - 1];
            }
        }
        while (text[count - 1] == '0')
            --count;
    }
    char* out = buffer;
    if (x < 0)
        *out++ = '-';
    *out++ = text[0];
    if (count > 1) {
        *out++ = '.';
        copyDigits(out, text + 1, count - 1);
        out += count - 1;
    }
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    unsigned magnitude = unsigned(e < 0 ? -e : e);
    if (magnitude >= 100)
        *out++ = char('0' + magnitude / 100);
    if (magnitude >= 10)
        *out++ = char('0' + magnitude / 10 % 10);
    *out++ = char('0' + magnitude % 10);
    return int(out - buffer);
}

// ToString of x from all its shortest digits. Where the layout is positional
// (first digit at 10^20 down to 10^-6) nothing rounds and no zero trails, so
// the digits are copied whole.
int layOutShortest(char* buffer, double x, int count, FastDigits& digits)
{
    int k = digits.k;
    if (k > 21 || k < -5)
        return layOutShortestExponential(buffer, x, count, digits);
    char* out = buffer;
    if (x < 0)
        *out++ = '-';
    if (k <= 0) {
        std::memcpy(out, "0.000000", 8);
        out += 2 - k;
        copyDigits(out, digits.text, digits.count);
        out += digits.count;
    } else if (digits.count <= k) {
        copyDigits(out, digits.text, digits.count);
        out += digits.count;
        std::memset(out, '0', size_t(k - digits.count));
        out += k - digits.count;
    } else {
        copyDigits(out, digits.text, k);
        out += k;
        *out++ = '.';
        copyDigits(out, digits.text + k, digits.count - k);
        out += digits.count - k;
    }
    return int(out - buffer);
}

// toFixed of x (at least 1) from its digits down to the rounding one: the
// integer digits, the count of fraction digits, rounded by the next digit.
int layOutFixed(char* buffer, double x, int count, const FastDigits& digits)
{
    int k = digits.k;
    // Room for a sign and a leading '0' that absorbs a carry out of the first digit.
    char* const lead = buffer + 1;
    char* out = lead;
    *out++ = '0';
    std::memcpy(out, digits.text, size_t(k));
    out += k;
    if (count > 0) {
        *out++ = '.';
        std::memcpy(out, digits.text + k, size_t(count));
        out += count;
    }
    if (digits.text[k + count] >= '5')
        roundUp(lead, out);
    char* start = lead[0] == '0' ? lead + 1 : lead;
    if (x < 0)
        *--start = '-';
    int length = int(out - start);
    std::memmove(buffer, start, size_t(length));
    return length;
}

// toFixed read off the binary value itself, for the values whose text it mostly serves: below
// 2^35 (where the gap bound of fastFixedDigits holds too), at least one digit at or above the
// last place, and at most 17 places. x * 10^(count+1) is taken exactly in 128 bits; the result
// is that of fastFixedDigits (x's digits to the rounding one, rounded by it) wherever that
// answers, that is unless x lies within a thousandth of the rounding digit's unit from a
// boundary without being on it: those go its or the exact way. Answers 0 when it does not
// apply.
int layOutFixedFromBinary(char* buffer, double x, int count)
{
    double magnitude = std::fabs(x);
    if (count < 0 || count > 17 || !(magnitude < 34359738368.0))
        return 0;
    uint64_t bits = std::bit_cast<uint64_t>(magnitude);
    int biased = int(bits >> 52);
    int shift = 1075 - biased;
    if (biased == 0 || shift > 120)
        return 0;
    uint64_t significand = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const Wide unit = Wide(1) << shift;
    uint64_t integer = shift >= 64 ? 0 : significand >> shift;
    Wide scaled = (Wide(significand) & (unit - 1)) * kPowersOfTen[count + 1];
    uint64_t digits = uint64_t(scaled >> shift);
    Wide rest = scaled & (unit - 1);
    Wide margin = unit / 1000;
    if (rest != 0 && (rest < margin || rest > unit - margin))
        return 0;
    if (integer == 0 && digits < 10)
        return 0;
    uint64_t fraction = digits / 10 + (digits % 10 >= 5 ? 1 : 0);
    if (fraction == kPowersOfTen[count]) {
        fraction = 0;
        ++integer;
    }
    char* out = buffer;
    if (x < 0)
        *out++ = '-';
    out = writeDigits(out, integer, 1);
    if (count > 0) {
        *out++ = '.';
        out = writeDigits(out, fraction, count);
    }
    return int(out - buffer);
}

// Lays out the digits of x, whose first digit stands at 10^(k-1), in the given format.
template <typename Digits>
int layOut(char* buffer, int mode, int count, double x, bool fixedRoundingCompat, Digits digits, int k)
{
    bool negative = x < 0;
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

int format(char* buffer, DoubleFormat format, int count, double x, bool fixedRoundingCompat, bool fast)
{
    if (!std::isfinite(x)) {
        const char* text = std::isnan(x) ? "NaN" : x > 0 ? "Infinity" : "-Infinity";
        size_t length = std::strlen(text);
        std::memcpy(buffer, text, length);
        return int(length);
    }
    int mode = int(format);
    if (mode == 0 && x >= -2147483647.0 && x <= 2147483647.0 && double(int32_t(x)) == x)
        return writeDecimalInt(buffer, int32_t(x));

    double magnitude = std::fabs(x);
    // Zero has no digit expansion of its own: it reads as the digit 0 at k = 1.
    if (x == 0) {
        return layOut(buffer, mode, count, x, fixedRoundingCompat, BufferedDigits(nullptr, 0), 1);
    }
    FastDigits fastDigits;
    if (fast && mode == 0) {
        if (!shortDecimalDigits(magnitude, fastDigits)) {
            DecimalParts decimal = shortestDecimal(magnitude);
            setDecimal(fastDigits, decimal.significand, decimal.exponent);
        }
        return layOutShortest(buffer, x, count, fastDigits);
    }
    if (fast && format == DoubleFormat::Fixed) {
        if (int length = layOutFixedFromBinary(buffer, x, count))
            return length;
    }
    if (fast && mode != 0 && fastFixedDigits(format, count, magnitude, fastDigits)) {
        if (format == DoubleFormat::Fixed && fastDigits.k >= 1)
            return layOutFixed(buffer, x, count, fastDigits);
        return layOut(buffer, mode, count, x, fixedRoundingCompat, BufferedDigits(fastDigits.text, fastDigits.count),
                      fastDigits.k);
    }
    DigitGenerator generator(mode != 0, count, magnitude);
    return layOut(buffer, mode, count, x, fixedRoundingCompat, GeneratedDigits(generator), generator.k);
}
} // namespace

int formatDouble(char* buffer, DoubleFormat format, int count, double x, bool fixedRoundingCompat)
{
    return vm::format(buffer, format, count, x, fixedRoundingCompat, true);
}

int formatDoubleExact(char* buffer, DoubleFormat format, int count, double x, bool fixedRoundingCompat)
{
    return vm::format(buffer, format, count, x, fixedRoundingCompat, false);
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

namespace {
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

void writeDigitPair(char* at, uint32_t value)
{
    std::memcpy(at, kDigitPairs + 2 * value, 2);
}

// Writes value (below 10^8) as eight digits. value / 10^6 is taken in 32.32
// fixed point, rounded up, and each multiplication by 100 of the fraction
// brings the next pair into the integer part; rounding up by that much
// keeps every pair exact for every value (checked over all of them).
void writeEightDigits(char* at, uint32_t value)
{
    constexpr int kShift = 20;
    constexpr uint64_t kScale = ((uint64_t(1) << (32 + kShift)) + 999999) / 1000000;
    constexpr uint64_t kFraction = 0xFFFFFFFF;
    uint64_t fixed = ((value * kScale) >> kShift) + 1;
    writeDigitPair(at, uint32_t(fixed >> 32));
    fixed = (fixed & kFraction) * 100;
    writeDigitPair(at + 2, uint32_t(fixed >> 32));
    fixed = (fixed & kFraction) * 100;
    writeDigitPair(at + 4, uint32_t(fixed >> 32));
    fixed = (fixed & kFraction) * 100;
    writeDigitPair(at + 6, uint32_t(fixed >> 32));
}
} // namespace

char* writeDecimalBefore(char* end, uint64_t value)
{
    while (value >= 100000000) {
        uint64_t high = value / 100000000;
        end -= 8;
        writeEightDigits(end, uint32_t(value - high * 100000000));
        value = high;
    }
    uint32_t rest = uint32_t(value);
    if (rest >= 10000000) {
        end -= 8;
        writeEightDigits(end, rest);
        return end;
    }
    while (rest >= 100) {
        end -= 2;
        writeDigitPair(end, rest % 100);
        rest /= 100;
    }
    if (rest < 10) {
        *--end = char('0' + rest);
        return end;
    }
    end -= 2;
    writeDigitPair(end, rest);
    return end;
}

char* integerToText(int64_t value, char* buffer, int32_t& length, int radix, bool isUnsigned)
{
    if (radix < 2 || radix > 36)
        return nullptr;
    char* end = buffer + length;
    char* p = end;
    bool negative = !isUnsigned && value < 0;
    uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    if (radix == 10) {
        p = writeDecimalBefore(end, magnitude);
    } else {
        do {
            *--p = kDigits[magnitude % unsigned(radix)];
            magnitude /= unsigned(radix);
        } while (magnitude);
    }
    if (negative)
        *--p = '-';
    length = int32_t(end - p);
    return p;
}

} // namespace vm
