#pragma once

#include <cstdint>

namespace platform::darwin {

struct TimebaseInfo
{
    uint32_t numer;
    uint32_t denom;
};

// mach_absolute_time: the host clock's monotonic nanoseconds (the time base is 1/1).
uint64_t absoluteTime();
// The host clock's work nanoseconds, on the same time base: what bounds a slice of work.
uint64_t workTime();
// mach_timebase_info: always 1/1; answers 0 (KERN_SUCCESS).
int timebaseInfo(TimebaseInfo* info);

} // namespace platform::darwin
