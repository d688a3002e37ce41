#include "platform/host/core/ManualClock.h"

namespace platform::host {

uint64_t ManualClock::monotonicNanoseconds() const
{
    return elapsed_.load(std::memory_order_acquire);
}

int64_t ManualClock::wallNanoseconds() const
{
    return kStartWallNanoseconds + int64_t(monotonicNanoseconds());
}

void ManualClock::advance(uint64_t nanoseconds)
{
    elapsed_.fetch_add(nanoseconds, std::memory_order_acq_rel);
}

void ManualClock::advanceTo(uint64_t monotonicNanoseconds)
{
    uint64_t current = elapsed_.load(std::memory_order_acquire);
    while (current < monotonicNanoseconds
           && !elapsed_.compare_exchange_weak(current, monotonicNanoseconds, std::memory_order_acq_rel))
    {
    }
}

} // namespace platform::host
