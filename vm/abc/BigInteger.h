#pragma once

#include <cstdint>

namespace vm {

// Fixed-capacity unsigned integer for exact decimal <-> binary conversion.
// Lives on the native stack; operations write into caller-provided results
// and never allocate. Results are trimmed: the top word in use is non-zero
// unless the value is 0 (one word 0).
class BigInteger {
public:
    static constexpr int kMaxWords = 130;

    BigInteger() { words[0] = 0; }
    explicit BigInteger(uint64_t value) { setFromUint64(value); }
    // Copies only the words in use.
    BigInteger(const BigInteger& other);
    BigInteger& operator=(const BigInteger& other);

    void setFromUint64(uint64_t value);
    // x must be finite and not negative; the fraction is dropped.
    void setFromDouble(double x);
    void setFromBigInteger(const BigInteger& source, int firstWord, int count);

    double doubleValue() const;
    bool isZero() const { return numWords == 1 && words[0] == 0; }
    int bitLength() const;

    static int compare(const BigInteger& a, const BigInteger& b);

    // this = this * factor + addend
    void multAndIncrementBy(uint32_t factor, uint32_t addend);
    static void mult(const BigInteger& a, const BigInteger& b, BigInteger& result);
    void lshift(int n, BigInteger& result) const;
    void rshift(int n, BigInteger& result) const;
    // The sum, or the difference of the larger and the smaller magnitude.
    static void addOrSubtract(const BigInteger& a, const BigInteger& b, bool add, BigInteger& result);
    // For a quotient known to be a single small digit.
    void quickDivMod(const BigInteger& divisor, BigInteger& remainder, uint32_t& quotient) const;
    // Makes this the remainder and answers the quotient.
    uint32_t divBy(const BigInteger& divisor);

    uint32_t words[kMaxWords];
    int32_t numWords = 1;

private:
    void trim();
};

} // namespace vm
