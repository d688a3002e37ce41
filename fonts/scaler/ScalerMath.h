#pragma once

#include <cstdint>

namespace fonts {

// 2.30 fractions and 64-bit intermediates of the glyph scaler. Every operation saturates to the
// 32-bit range instead of wrapping.
using Fraction = int32_t;

// a · f on a 64-bit product, rounded.
int32_t fractMul(int32_t a, Fraction f);
// (a << 30) / b rounded half away from zero; b = 0 saturates by the sign of a.
Fraction fractDiv(int32_t a, int32_t b);
// Negative input yields INT32_MIN.
Fraction fractSqrt(Fraction f);
// n / d rounded half away from zero; d = 0 saturates by the sign of n.
int32_t wideDivRound(int64_t n, int32_t d);
// The rounded square root; of a product of two 16.16 values it is again 16.16.
int32_t wideSqrt(int64_t v);
// The nearest multiple of 3 not above (not below) v: subpixel bitmaps start on a whole pixel.
int32_t floorToThree(int32_t v);
int32_t ceilToThree(int32_t v);

// Sums of coordinates from hostile fonts may leave the 32-bit range: they wrap instead of trapping
// and the result is rejected further on (the rasterizer's coordinate limit).
inline int32_t saturateToInt32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

inline int32_t wrapSub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

} // namespace fonts
