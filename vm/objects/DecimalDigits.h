#pragma once

#include <cstdint>

namespace vm {

// x = significand * 10^exponent.
struct DecimalParts {
    uint64_t significand;
    int exponent;
};

// The decimal with the fewest digits that reads back as x (finite, above
// zero), no zero trailing; of two such lying equally near x, the upper one,
// as the exact digit generator chooses.
DecimalParts shortestDecimal(double x);

// x 10^e for a finite x above 0, rounded down, or one more where it lies
// within 2^-10 below a whole number; exact where it is whole. False where
// the product may reach 2^116 or e lies beyond the decimal range of doubles.
bool timesPowerOfTen(double x, int e, unsigned __int128& result);

} // namespace vm
