#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace api::display3d {

// A number as the device's operation text shows it: whole numbers without a fraction.
inline std::string numberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

} // namespace api::display3d
