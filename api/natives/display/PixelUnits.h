#pragma once

#include <cmath>
#include <cstdint>

namespace api {

inline constexpr double kTwipsPerPixel = 20;

// Script numbers as whole pixels or twips: the nearest integer with ties to even (NaN 0), clamped
// to the int range.
inline int32_t roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::nearbyint(value))));
}

// Toward zero (NaN 0), clamped to the int range.
inline int32_t truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(value))));
}

} // namespace api
