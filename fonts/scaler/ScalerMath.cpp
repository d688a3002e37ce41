#include "fonts/scaler/ScalerMath.h"

namespace fonts {

namespace {

constexpr int32_t kMax = 0x7fffffff;
constexpr int32_t kMin = INT32_MIN;

// Restoring square root, rounded to nearest.
uint64_t roundedSquareRoot(uint64_t v)
{
    uint64_t root = 0;
    uint64_t remainder = v;
    uint64_t bit = uint64_t{1} << 62;
    while (bit > v)
        bit >>= 2;
    while (bit) {
        if (remainder >= root + bit) {
            remainder -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return remainder > root ? root + 1 : root;
}

// |n| / |d| rounded half up, with the sign of the quotient.
int64_t roundedQuotient(int64_t n, int64_t d)
{
    const bool negative = (n < 0) != (d < 0);
    const uint64_t un = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    const uint64_t ud = d < 0 ? 0 - uint64_t(d) : uint64_t(d);
    const uint64_t q = un / ud + ((un % ud) >= ud - ud / 2 ? 1 : 0);
    if (q > uint64_t{1} << 32)
        return negative ? int64_t{kMin} - 1 : int64_t{kMax} + 1;
    return negative ? -int64_t(q) : int64_t(q);
}

} // namespace

int32_t fractMul(int32_t a, Fraction f)
{
    return saturateToInt32((int64_t{a} * f + (int64_t{1} << 29)) >> 30);
}

Fraction fractDiv(int32_t a, int32_t b)
{
    if (b == 0)
        return a >= 0 ? kMax : kMin;
    return saturateToInt32(roundedQuotient(int64_t{a} * (int64_t{1} << 30), b));
}

Fraction fractSqrt(Fraction f)
{
    if (f < 0)
        return kMin;
    return int32_t(roundedSquareRoot(uint64_t(f) << 30));
}

int32_t wideDivRound(int64_t n, int32_t d)
{
    if (d == 0)
        return n >= 0 ? kMax : kMin;
    return saturateToInt32(roundedQuotient(n, d));
}

int32_t wideSqrt(int64_t v)
{
    if (v < 0)
        return kMin;
    const uint64_t root = roundedSquareRoot(uint64_t(v));
    return root > uint64_t(kMax) ? kMax : int32_t(root);
}

int32_t floorToThree(int32_t v)
{
    const int32_t r = v % 3;
    return r < 0 ? v - r - 3 : v - r;
}

int32_t ceilToThree(int32_t v)
{
    const int32_t r = v % 3;
    return r > 0 ? v - r + 3 : v - r;
}

} // namespace fonts
