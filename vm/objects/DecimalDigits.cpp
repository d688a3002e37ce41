#include "vm/objects/DecimalDigits.h"

#include <array>
#include <bit>
#include <cstddef>

// Shortest digits: the bounds of the doubles that read back as x, and x
// itself, are scaled by 10^-k in one 64x126-bit multiply each, where 10^k is
// at most the width of the bounds and more than a tenth of it. Then at most
// one decimal of one digit fewer lies within them, and at least one of the
// two decimals nearest x at 10^k; which one is chosen, and how near, is
// decided exactly because every product rounds to odd: it is even only when
// exact.
namespace vm {

namespace {
using Wide = unsigned __int128;

// floor(q log10 2), floor(log10(3/4 2^q)) and floor(e log2 10), exact over
// the exponents of doubles.
constexpr int floorLog10Pow2(int q)
{
    return int((int64_t(q) * 661971961083) >> 41);
}

constexpr int floorLog10ThreeQuartersPow2(int q)
{
    return int((int64_t(q) * 661971961083 - 274743187321) >> 41);
}

constexpr int floorLog2Pow10(int e)
{
    return int((int64_t(e) * 913124641741) >> 38);
}

// 10^e = g 2^(floorLog2Pow10(e) - 125) with g rounded up to 126 bits, kept as
// its upper and lower 63 bits.
struct ScaledPower {
    uint64_t high;
    uint64_t low;
};

constexpr int kLeastPower = -292;
constexpr int kGreatestPower = 324;
constexpr uint64_t kLow63 = (uint64_t(1) << 63) - 1;

// Exact integers of up to 14 words, low word first, to build the table while compiling.
constexpr int kTableWords = 14;
using TableInteger = std::array<uint64_t, kTableWords>;

constexpr void multiplyByFive(TableInteger& value)
{
    uint64_t carry = 0;
    for (uint64_t& word : value) {
        Wide product = Wide(word) * 5 + carry;
        word = uint64_t(product);
        carry = uint64_t(product >> 64);
    }
}

constexpr void divideByFive(TableInteger& value)
{
    uint64_t remainder = 0;
    for (int i = kTableWords - 1; i >= 0; --i) {
        Wide current = (Wide(remainder) << 64) | value[size_t(i)];
        value[size_t(i)] = uint64_t(current / 5);
        remainder = uint64_t(current % 5);
    }
}

// floor(value 2^shift) of a result below 2^128.
constexpr Wide scaledBy(const TableInteger& value, int shift)
{
    auto word = [&](int i) { return i < kTableWords ? value[size_t(i)] : uint64_t(0); };
    if (shift >= 0)
        return ((Wide(word(1)) << 64) | word(0)) << shift;
    int words = -shift / 64;
    int bits = -shift % 64;
    Wide low = ((Wide(word(words + 1)) << 64) | word(words)) >> bits;
    return bits ? low | Wide(word(words + 2)) << (128 - bits) : low;
}

constexpr ScaledPower roundedUp(Wide g)
{
    Wide rounded = g + 1;
    return {uint64_t(rounded >> 63), uint64_t(rounded) & kLow63};
}

constexpr std::array<ScaledPower, kGreatestPower - kLeastPower + 1> makeScaledPowers()
{
    std::array<ScaledPower, kGreatestPower - kLeastPower + 1> table {};
    TableInteger power {};
    power[0] = 1;
    for (int e = 0; e <= kGreatestPower; ++e) {
        if (e > 0)
            multiplyByFive(power);
        // 10^e 2^(125 - f) = 5^e 2^(e + 125 - f)
        table[size_t(e - kLeastPower)] = roundedUp(scaledBy(power, e + 125 - floorLog2Pow10(e)));
    }
    // floor(2^top / 5^n), from which floor(2^p / 5^n) = 10^-n 2^(125 - f) is a shift.
    constexpr int top = 64 * kTableWords - 1;
    TableInteger reciprocal {};
    reciprocal[kTableWords - 1] = uint64_t(1) << 63;
    for (int n = 1; n <= -kLeastPower; ++n) {
        divideByFive(reciprocal);
        int p = 125 - floorLog2Pow10(-n) - n;
        table[size_t(-n - kLeastPower)] = roundedUp(scaledBy(reciprocal, p - top));
    }
    return table;
}

constexpr std::array<ScaledPower, kGreatestPower - kLeastPower + 1> kScaledPowers = makeScaledPowers();

constexpr bool everyScaledPowerHas126Bits()
{
    for (const ScaledPower& g : kScaledPowers) {
        if (g.high >> 62 != 1 || g.low > kLow63)
            return false;
    }
    return true;
}
static_assert(everyScaledPowerHas126Bits());
static_assert(kScaledPowers[size_t(0 - kLeastPower)].high == uint64_t(1) << 62 &&
              kScaledPowers[size_t(0 - kLeastPower)].low == 1);

// g cp / 2^127 rounded to odd: the low bit is set unless the quotient is whole.
inline uint64_t productRoundedToOdd(const ScaledPower& g, uint64_t cp)
{
    uint64_t lowPart = uint64_t((Wide(g.low) * cp) >> 64);
    Wide highPart = Wide(g.high) * cp;
    uint64_t middle = (uint64_t(highPart) >> 1) + lowPart;
    uint64_t quotient = uint64_t(highPart >> 64) + (middle >> 63);
    return quotient | (((middle & kLow63) + kLow63) >> 63);
}

template <uint64_t unit, int zeros>
inline void dropZeros(uint64_t& significand, int& exponent)
{
    if (significand % unit == 0) {
        significand /= unit;
        exponent += zeros;
    }
}

// A significand of up to 16 digits, not 0, has at most 15 zeros trailing.
inline DecimalParts withoutTrailingZeros(uint64_t significand, int exponent)
{
    dropZeros<100000000, 8>(significand, exponent);
    dropZeros<10000, 4>(significand, exponent);
    dropZeros<100, 2>(significand, exponent);
    dropZeros<10, 1>(significand, exponent);
    return {significand, exponent};
}

// x = c 2^q, with c below 2^53.
struct BinaryValue {
    uint64_t c;
    int q;
    uint64_t fraction;
    int biased;
};

inline BinaryValue binaryValueOf(double x)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    int biased = int(bits >> 52);
    if (biased == 0)
        return {fraction, -1074, fraction, biased};
    return {fraction | uint64_t(1) << 52, biased - 1075, fraction, biased};
}
} // namespace

DecimalParts shortestDecimal(double x)
{
    auto [c, q, fraction, biased] = binaryValueOf(x);

    // Four times x and its bounds, in units of 2^q; an even c reads its bounds back too.
    uint64_t cb = c << 2;
    uint64_t out = c & 1;
    uint64_t cbLow = cb - 2;
    int k = floorLog10Pow2(q);
    // Below a power of two the next double is half as far, except at the smallest normal.
    if (fraction == 0 && biased > 1) {
        cbLow = cb - 1;
        k = floorLog10ThreeQuartersPow2(q);
    }
    int h = q + floorLog2Pow10(-k) + 2;
    const ScaledPower& g = kScaledPowers[size_t(-k - kLeastPower)];
    uint64_t vb = productRoundedToOdd(g, cb << h);
    uint64_t lower = productRoundedToOdd(g, cbLow << h) + out;
    uint64_t upper = productRoundedToOdd(g, (cb + 2) << h) - out;

    uint64_t s = vb >> 2;
    uint64_t shorter = s / 10;
    bool shorterIn = lower <= shorter * 40;
    bool shorterUpIn = (shorter + 1) * 40 <= upper;
    if (shorterIn != shorterUpIn)
        return withoutTrailingZeros(shorterIn ? shorter : shorter + 1, k + 1);
    // Neither s nor s + 1 ends in 0 when it lies within the bounds: it would have been found above.
    bool sIn = lower <= s * 4;
    bool tIn = (s + 1) * 4 <= upper;
    if (sIn != tIn)
        return {sIn ? s : s + 1, k};
    return {vb < 4 * s + 2 ? s : s + 1, k};
}

// c g / 2^shift exceeds x 10^e by at most c / 2^shift, since g is at most 1
// over: 2^-10 at most where the product stays below 2^116.
bool timesPowerOfTen(double x, int e, unsigned __int128& result)
{
    if (e < kLeastPower || e > kGreatestPower)
        return false;
    BinaryValue value = binaryValueOf(x);
    const ScaledPower& g = kScaledPowers[size_t(e - kLeastPower)];
    int shift = 125 - floorLog2Pow10(e) - value.q;
    if (shift < 63)
        return false;
    Wide sum = Wide(value.c) * g.high + ((Wide(value.c) * g.low) >> 63);
    result = shift - 63 < 128 ? sum >> (shift - 63) : 0;
    return true;
}

} // namespace vm
