#include "vm/objects/DigitGenerator.h"

#include <cmath>

namespace vm {

namespace {
constexpr int kMinExponent = -1074;

void multiplyBy(BigInteger& value, const BigInteger& factor)
{
    BigInteger::mult(value, factor, value);
}

void timesTen(BigInteger& value)
{
    value.multAndIncrementBy(10, 0);
}

constexpr int kNarrowBits = 124;

unsigned __int128 toNarrow(const BigInteger& value)
{
    unsigned __int128 result = 0;
    for (int i = value.numWords - 1; i >= 0; --i)
        result = (result << 32) | value.words[i];
    return result;
}
} // namespace

void powerOfTen(int n, BigInteger& result)
{
    result.setFromUint64(1);
    while (n >= 9) {
        result.multAndIncrementBy(1000000000u, 0);
        n -= 9;
    }
    static const uint32_t kSmall[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (n > 0)
        result.multAndIncrementBy(kSmall[n], 0);
}

DigitGenerator::DigitGenerator(bool fixedMode, int position, double value)
{
    int exponent = 0;
    double fraction = std::frexp(value, &exponent);
    uint64_t f = uint64_t(std::ldexp(fraction, 53));
    int e = exponent - 53;
    // Shortest digits of a subnormal must stop at its real neighbours, a fixed
    // 2^-1074 away. The fixed mode keeps the normalised mantissa: its gaps only
    // bound the digit count, and wide ones would round the digits early.
    bool subnormalSpacing = !fixedMode && e <= kMinExponent;
    if (subnormalSpacing) {
        f = uint64_t(std::ldexp(value, -kMinExponent));
        e = kMinExponent;
    }
    int bits = f ? 64 - __builtin_clzll(f) : 0;
    // Below a power of two the next double is half as far, except at the
    // smallest normal, whose lower neighbours are evenly spaced subnormals.
    bool powerOfTwo = f == (uint64_t(1) << 52) && !subnormalSpacing;

    if (fixedMode) {
        lowInclusive = highInclusive = true;
    } else {
        lowInclusive = highInclusive = (f & 1) == 0;
    }

    r.setFromUint64(f);
    if (e >= 0) {
        BigInteger gap(1);
        gap.lshift(e, gap);
        if (!powerOfTwo) {
            r.lshift(e + 1, r);
            s.setFromUint64(2);
            mPlus = gap;
            mMinus = gap;
        } else {
            r.lshift(e + 2, r);
            s.setFromUint64(4);
            gap.lshift(1, mPlus);
            mMinus = gap;
        }
    } else {
        if (!powerOfTwo) {
            r.lshift(1, r);
            BigInteger(1).lshift(1 - e, s);
            mPlus.setFromUint64(1);
            mMinus.setFromUint64(1);
        } else {
            r.lshift(2, r);
            BigInteger(1).lshift(2 - e, s);
            mPlus.setFromUint64(2);
            mMinus.setFromUint64(1);
        }
    }

    if (fixedMode && position > 0) {
        // Scaling r and s (not the gaps) runs the generation p digits further.
        BigInteger scale;
        powerOfTen(position, scale);
        multiplyBy(r, scale);
        multiplyBy(s, scale);
    }

    k = int32_t(std::ceil((e + bits - 1) * 0.3010299956639812 - 1e-10));
    BigInteger scale;
    if (k >= 0) {
        powerOfTen(k, scale);
        multiplyBy(s, scale);
    } else {
        powerOfTen(-k, scale);
        multiplyBy(r, scale);
        multiplyBy(mPlus, scale);
        multiplyBy(mMinus, scale);
    }

    BigInteger sum;
    BigInteger::addOrSubtract(r, mPlus, true, sum);
    int order = BigInteger::compare(sum, s);
    if (highInclusive ? order >= 0 : order > 0) {
        ++k;
    } else {
        timesTen(r);
        timesTen(mPlus);
        timesTen(mMinus);
    }

    // r stays below 10 s and the gaps below s while digits are produced.
    if (s.bitLength() + 4 <= kNarrowBits && r.bitLength() <= kNarrowBits && mPlus.bitLength() <= kNarrowBits &&
        mMinus.bitLength() <= kNarrowBits) {
        narrow = true;
        narrowR = toNarrow(r);
        narrowS = toNarrow(s);
        narrowPlus = toNarrow(mPlus);
        narrowMinus = toNarrow(mMinus);
    }
}

int DigitGenerator::finish(bool low, bool high, uint32_t digit, bool twiceAtLeastScale)
{
    done = true;
    if (low && high)
        return twiceAtLeastScale ? int(digit) + 1 : int(digit);
    return high ? int(digit) + 1 : int(digit);
}

int DigitGenerator::nextDigitNarrow()
{
    uint32_t digit = uint32_t(narrowR / narrowS);
    narrowR -= narrowS * digit;
    if (digit >= 10)
        digit = 0;
    bool low = lowInclusive ? narrowR <= narrowMinus : narrowR < narrowMinus;
    unsigned __int128 sum = narrowR + narrowPlus;
    bool high = highInclusive ? sum >= narrowS : sum > narrowS;
    if (!low && !high) {
        narrowR *= 10;
        narrowPlus *= 10;
        narrowMinus *= 10;
        return int(digit);
    }
    return finish(low, high, digit, 2 * narrowR >= narrowS);
}

int DigitGenerator::nextDigit()
{
    if (done)
        return -1;
    if (narrow)
        return nextDigitNarrow();
    uint32_t digit = r.divBy(s);
    if (digit >= 10)
        digit = 0;
    int lowOrder = BigInteger::compare(r, mMinus);
    bool low = lowInclusive ? lowOrder <= 0 : lowOrder < 0;
    BigInteger sum;
    BigInteger::addOrSubtract(r, mPlus, true, sum);
    int highOrder = BigInteger::compare(sum, s);
    bool high = highInclusive ? highOrder >= 0 : highOrder > 0;
    if (!low && !high) {
        timesTen(r);
        timesTen(mPlus);
        timesTen(mMinus);
        return int(digit);
    }
    BigInteger twice;
    r.lshift(1, twice);
    return finish(low, high, digit, BigInteger::compare(twice, s) >= 0);
}

} // namespace vm
