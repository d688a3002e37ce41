#include "vm/abc/BigInteger.h"

#include "vm/objects/MathUtils.h"

#include <cmath>
#include <cstring>

namespace vm {

BigInteger::BigInteger(const BigInteger& other)
    : numWords(other.numWords)
{
    std::memcpy(words, other.words, size_t(numWords) * sizeof(uint32_t));
}

BigInteger& BigInteger::operator=(const BigInteger& other)
{
    if (this != &other) {
        numWords = other.numWords;
        std::memcpy(words, other.words, size_t(numWords) * sizeof(uint32_t));
    }
    return *this;
}

void BigInteger::trim()
{
    while (numWords > 1 && words[numWords - 1] == 0)
        --numWords;
}

void BigInteger::setFromUint64(uint64_t value)
{
    words[0] = uint32_t(value);
    words[1] = uint32_t(value >> 32);
    numWords = words[1] ? 2 : 1;
}

void BigInteger::setFromDouble(double x)
{
    int exponent = 0;
    double fraction = std::frexp(x, &exponent);
    setFromUint64(uint64_t(std::ldexp(fraction, 53)));
    int shift = exponent - 53;
    if (shift >= 0)
        lshift(shift, *this);
    else
        rshift(-shift, *this);
}

void BigInteger::setFromBigInteger(const BigInteger& source, int firstWord, int count)
{
    std::memmove(words, source.words + firstWord, size_t(count) * sizeof(uint32_t));
    numWords = count > 0 ? count : 1;
    if (count <= 0)
        words[0] = 0;
    trim();
}

int BigInteger::bitLength() const
{
    uint32_t top = words[numWords - 1];
    if (top == 0)
        return 0;
    return (numWords - 1) * 32 + (32 - __builtin_clz(top));
}

double BigInteger::doubleValue() const
{
    if (numWords == 1)
        return double(words[0]);
    int bits = bitLength();
    if (bits <= 64) {
        uint64_t value = (uint64_t(words[1]) << 32) | words[0];
        if (bits <= 53)
            return double(value);
    }
    // Gather the top 53 bits, the guard bit below them and a sticky bit for
    // everything further down, then round half to even.
    int dropped = bits - 53;
    uint64_t kept = 0;
    for (int bit = bits - 1; bit >= dropped; --bit)
        kept = (kept << 1) | ((words[bit >> 5] >> (bit & 31)) & 1);
    int guardBit = dropped - 1;
    bool guard = (words[guardBit >> 5] >> (guardBit & 31)) & 1;
    bool sticky = false;
    uint32_t belowGuardMask = (guardBit & 31) ? (1u << (guardBit & 31)) - 1 : 0;
    if (words[guardBit >> 5] & belowGuardMask)
        sticky = true;
    for (int w = (guardBit >> 5) - 1; w >= 0 && !sticky; --w)
        sticky = words[w] != 0;
    if (guard && (sticky || (kept & 1)))
        ++kept;
    double value = double(kept);
    int k = dropped;
    if (k >= 1 && k <= 63)
        return value * double(uint64_t(1) << k);
    if (k > 63)
        return value * ecmaPow(2, k);
    return value;
}

int BigInteger::compare(const BigInteger& a, const BigInteger& b)
{
    if (a.numWords != b.numWords)
        return a.numWords > b.numWords ? 1 : -1;
    for (int i = a.numWords - 1; i >= 0; --i) {
        if (a.words[i] != b.words[i])
            return a.words[i] > b.words[i] ? 1 : -1;
    }
    return 0;
}

void BigInteger::multAndIncrementBy(uint32_t factor, uint32_t addend)
{
    uint64_t carry = addend;
    for (int i = 0; i < numWords; ++i) {
        uint64_t product = uint64_t(words[i]) * factor + carry;
        words[i] = uint32_t(product);
        carry = product >> 32;
    }
    if (carry)
        words[numWords++] = uint32_t(carry);
    trim();
}

void BigInteger::mult(const BigInteger& a, const BigInteger& b, BigInteger& result)
{
    const BigInteger& shorter = a.numWords <= b.numWords ? a : b;
    const BigInteger& longer = a.numWords <= b.numWords ? b : a;
    BigInteger product;
    int count = a.numWords + b.numWords;
    std::memset(product.words, 0, size_t(count) * sizeof(uint32_t));
    for (int i = 0; i < shorter.numWords; ++i) {
        uint64_t factor = shorter.words[i];
        if (factor == 0)
            continue;
        uint64_t carry = 0;
        for (int j = 0; j < longer.numWords; ++j) {
            uint64_t sum = factor * longer.words[j] + product.words[i + j] + carry;
            product.words[i + j] = uint32_t(sum);
            carry = sum >> 32;
        }
        product.words[i + longer.numWords] = uint32_t(carry);
    }
    product.numWords = count;
    product.trim();
    result = product;
}

void BigInteger::lshift(int n, BigInteger& result) const
{
    if (isZero()) {
        result.setFromUint64(0);
        return;
    }
    int wordShift = n >> 5;
    int bitShift = n & 31;
    int count = numWords;
    // Walk from the top so that result may alias this.
    uint32_t top = bitShift ? words[count - 1] >> (32 - bitShift) : 0;
    for (int i = count - 1; i >= 0; --i) {
        uint32_t low = (bitShift && i > 0) ? words[i - 1] >> (32 - bitShift) : 0;
        result.words[i + wordShift] = (words[i] << bitShift) | low;
    }
    for (int i = 0; i < wordShift; ++i)
        result.words[i] = 0;
    result.numWords = count + wordShift;
    if (top)
        result.words[result.numWords++] = top;
    result.trim();
}

void BigInteger::rshift(int n, BigInteger& result) const
{
    int wordShift = n >> 5;
    int bitShift = n & 31;
    if (wordShift >= numWords) {
        result.setFromUint64(0);
        return;
    }
    int count = numWords - wordShift;
    for (int i = 0; i < count; ++i) {
        uint32_t high = (bitShift && i + wordShift + 1 < numWords) ? words[i + wordShift + 1] << (32 - bitShift) : 0;
        result.words[i] = (words[i + wordShift] >> bitShift) | high;
    }
    result.numWords = count;
    result.trim();
}

void BigInteger::addOrSubtract(const BigInteger& a, const BigInteger& b, bool add, BigInteger& result)
{
    int order = compare(a, b);
    if ((order == 0 && !add) || (a.isZero() && b.isZero())) {
        result.setFromUint64(0);
        return;
    }
    const BigInteger& larger = order >= 0 ? a : b;
    const BigInteger& smaller = order >= 0 ? b : a;
    int count = larger.numWords;
    int smallCount = smaller.numWords;
    if (add) {
        uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            uint64_t sum = uint64_t(larger.words[i]) + (i < smallCount ? smaller.words[i] : 0) + carry;
            result.words[i] = uint32_t(sum);
            carry = sum >> 32;
        }
        result.numWords = count;
        if (carry)
            result.words[result.numWords++] = uint32_t(carry);
    } else {
        int64_t borrow = 0;
        for (int i = 0; i < count; ++i) {
            int64_t diff = int64_t(larger.words[i]) - (i < smallCount ? smaller.words[i] : 0) - borrow;
            borrow = diff < 0;
            result.words[i] = uint32_t(diff + (borrow << 32));
        }
        result.numWords = count;
    }
    result.trim();
}

void BigInteger::quickDivMod(const BigInteger& divisor, BigInteger& remainder, uint32_t& quotient) const
{
    int order = compare(*this, divisor);
    if (order == 0) {
        quotient = 1;
        remainder.setFromUint64(0);
        return;
    }
    if (order < 0) {
        quotient = 0;
        remainder = *this;
        return;
    }
    uint32_t q = words[numWords - 1] / divisor.words[divisor.numWords - 1];
    if ((q < 1 || q > 10) && numWords >= 2 && divisor.numWords >= 2) {
        uint64_t top = (uint64_t(words[numWords - 1]) << 32) | words[numWords - 2];
        uint64_t estimate = top / divisor.words[divisor.numWords - 1];
        q = estimate > 9 ? 9 : uint32_t(estimate);
    }
    BigInteger product = divisor;
    product.multAndIncrementBy(q, 0);
    for (uint32_t tries = q; tries > 0 && compare(product, *this) > 0; --tries) {
        addOrSubtract(product, divisor, false, product);
        --q;
    }
    addOrSubtract(*this, product, false, remainder);
    if (compare(remainder, divisor) >= 0) {
        addOrSubtract(remainder, divisor, false, remainder);
        ++q;
    }
    quotient = q;
}

uint32_t BigInteger::divBy(const BigInteger& divisor)
{
    uint32_t quotient = 0;
    BigInteger remainder;
    quickDivMod(divisor, remainder, quotient);
    *this = remainder;
    return quotient;
}

} // namespace vm
