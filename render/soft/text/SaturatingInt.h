#pragma once

#include <cmath>
#include <cstdint>

namespace render {

// Float to int32 without undefined behaviour: NaN gives 0, values beyond the range its nearest end.
inline int32_t saturatingInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace render
