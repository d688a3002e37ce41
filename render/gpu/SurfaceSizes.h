#pragma once

#include <cstdint>

namespace render {

// Surfaces the GPU cannot take at any size round up to these.
inline int32_t nextPowerOfTwo(int32_t value)
{
    int32_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

inline int32_t roundUpTo32(int32_t value)
{
    return (value + 31) & ~31;
}

} // namespace render
