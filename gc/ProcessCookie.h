#pragma once

#include <atomic>
#include <cstdint>

namespace gc {

// The process cookie the heap publishes when it is made (0 without a heap), which guards are mixed
// with. Inline, so that a list's length check in a hot loop is a load and a compare.
extern std::atomic<uint32_t> processCookie;

inline uint32_t currentProcessCookie()
{
    return processCookie.load(std::memory_order_acquire);
}

} // namespace gc
