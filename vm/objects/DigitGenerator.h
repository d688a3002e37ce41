#pragma once

#include "vm/abc/BigInteger.h"

#include <cstdint>

namespace vm {

// Produces the decimal digits of a finite positive double one per call:
// the shortest digits that read back as the same double, or, in fixed mode,
// the digits down to a given position. x = 0.d1d2d3... * 10^k.
class DigitGenerator {
public:
    DigitGenerator(bool fixedMode, int position, double value);

    // The next digit 0-9, or -1 after the last one.
    int nextDigit();
    bool isDone() const { return done; }

    int32_t k = 0;

private:
    int nextDigitNarrow();
    int finish(bool low, bool high, uint32_t digit, bool twiceAtLeastScale);

    bool lowInclusive = false;
    bool highInclusive = false;
    bool done = false;
    BigInteger r;
    BigInteger s;
    BigInteger mPlus;
    BigInteger mMinus;
    // Ordinary values keep every quantity below 2^124 and run on native
    // 128-bit integers instead.
    bool narrow = false;
    unsigned __int128 narrowR = 0;
    unsigned __int128 narrowS = 0;
    unsigned __int128 narrowPlus = 0;
    unsigned __int128 narrowMinus = 0;
};

// 10^n for 0 <= n, exact as a BigInteger.
void powerOfTen(int n, BigInteger& result);

} // namespace vm
