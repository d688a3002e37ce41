#include "fonts/core/FixedPoint.h"

#include <cmath>

namespace fonts {

namespace {

constexpr int32_t kPositiveSaturation = 0x7FFFFFFF;
constexpr int32_t kNegativeSaturation = INT32_MIN;

int32_t roundedProduct(int32_t a, int32_t b, int shift)
{
    const int64_t bound = (int64_t{1} << (31 + shift)) - 1;
    const int64_t p = int64_t{a} * int64_t{b};
    if (p > bound)
        return kPositiveSaturation;
    if (p < -bound)
        return kNegativeSaturation;
    return static_cast<int32_t>((p + (int64_t{1} << (shift - 1))) >> shift);
}

// Halves round toward positive infinity for both signs.
int32_t roundedQuotient(int64_t dividend, int64_t divisor)
{
    if (divisor == 0)
        return dividend >= 0 ? kPositiveSaturation : kNegativeSaturation;
    const int64_t negative = (dividend < 0) != (divisor < 0) ? 1 : 0;
    const uint64_t magnitude = dividend < 0 ? uint64_t(-dividend) : uint64_t(dividend);
    const uint64_t divisorMagnitude = divisor < 0 ? uint64_t(-divisor) : uint64_t(divisor);
    const uint64_t q = (magnitude + ((divisorMagnitude - negative) >> 1)) / divisorMagnitude;
    if (q >= (uint64_t{1} << 31))
        return negative ? kNegativeSaturation : kPositiveSaturation;
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

} // namespace

Fixed FixedMul(Fixed a, Fixed b)
{
    return roundedProduct(a, b, 16);
}

Fixed11 Fixed11Mul(Fixed11 a, Fixed11 b)
{
    return roundedProduct(a, b, 11);
}

Fixed FixedDiv(Fixed a, Fixed b)
{
    if (b == 0)
        return a >= 0 ? kPositiveSaturation : kNegativeSaturation;
    return roundedQuotient(int64_t{a} * 65536, b);
}

Fixed11 Fixed11Div(Fixed11 a, Fixed11 b)
{
    if (b == 0)
        return a >= 0 ? kPositiveSaturation : kNegativeSaturation;
    return roundedQuotient(int64_t{a} * 2048, b);
}

int32_t FixedMulDiv(int32_t a, int32_t b, int32_t c)
{
    return roundedQuotient(int64_t{a} * int64_t{b}, c);
}

Fixed11 toFixed11(double x)
{
    if (std::isnan(x))
        return 0;
    const double scaled = x * 2048.0 + 0.5;
    if (scaled >= 2147483647.0)
        return kPositiveSaturation;
    if (scaled <= -2147483648.0)
        return kNegativeSaturation;
    return static_cast<int32_t>(scaled);
}

double fromFixed11(Fixed11 v)
{
    return v / 2048.0;
}

} // namespace fonts
