#include "platform/host/core/Clock.h"

#include "platform/host/core/SystemClock.h"

#include <atomic>

namespace platform::host {

namespace {

std::atomic<Clock*> installedClock{nullptr};

} // namespace

uint64_t Clock::scheduleAlarm(uint64_t, std::function<void()>)
{
    return 0;
}

void Clock::cancelAlarm(uint64_t) {}

Clock& Clock::current()
{
    if (Clock* clock = installedClock.load(std::memory_order_acquire))
        return *clock;
    static SystemClock systemClock;
    return systemClock;
}

void Clock::setCurrent(Clock* clock)
{
    installedClock.store(clock, std::memory_order_release);
}

} // namespace platform::host
