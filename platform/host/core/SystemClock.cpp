#include "platform/host/core/SystemClock.h"

#include <ctime>

namespace platform::host {

uint64_t SystemClock::monotonicNanoseconds() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

int64_t SystemClock::wallNanoseconds() const
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_nsec);
}

} // namespace platform::host
