#pragma once

#include <cstdint>

namespace gc {

// The process cookie the heap publishes when it is made (0 without a heap), which guards are mixed
// with. Inline, so that a list's length check in a hot loop is a load and a compare. Published with
// a release store of the atomic builtins.
extern uint32_t processCookie;

inline uint32_t currentProcessCookie()
{
    return __atomic_load_n(&processCookie, __ATOMIC_ACQUIRE);
}

} // namespace gc
