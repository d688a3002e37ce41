#include "platform/host/core/Clock.h"

#include "platform/host/core/SystemClock.h"

#include <atomic>
#include <mutex>

namespace platform::host {

namespace {

std::atomic<Clock*> installedClock{nullptr};

// Orders installing a clock against the system clock's finding that it counts cycles, so that
// an installed clock is never bypassed.
std::mutex cyclesMutex;
bool systemCountsCycles = false;

} // namespace

std::atomic<bool> Clock::cyclesCurrent_{false};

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
    std::lock_guard<std::mutex> guard(cyclesMutex);
    installedClock.store(clock, std::memory_order_release);
    cyclesCurrent_.store(!clock && systemCountsCycles, std::memory_order_relaxed);
}

void Clock::systemClockCountsCycles(bool counts)
{
    std::lock_guard<std::mutex> guard(cyclesMutex);
    systemCountsCycles = counts;
    cyclesCurrent_.store(counts && !installedClock.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace platform::host
