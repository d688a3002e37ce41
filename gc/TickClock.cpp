#include "gc/TickClock.h"

#include "platform/host/darwin/MachTime.h"

#include <atomic>

namespace gc {

namespace {

std::atomic<uint64_t> ticksPerSecond{0};
std::atomic<uint32_t> pageSize{0};

// Before main, as the platform's static initializer.
const bool initialised = (platformInitialize(), true);

} // namespace

uint64_t platformGetTicks()
{
    return platform::darwin::absoluteTime();
}

uint64_t platformWorkTicks()
{
    return platform::darwin::workTime();
}

uint64_t platformTicksPerSecond()
{
    uint64_t cached = ticksPerSecond.load(std::memory_order_relaxed);
    if (cached)
        return cached;
    platform::darwin::TimebaseInfo timebase{};
    platform::darwin::timebaseInfo(&timebase);
    uint64_t computed = uint64_t(1000000000.0 / (double(timebase.numer) / double(timebase.denom)));
    ticksPerSecond.store(computed, std::memory_order_relaxed);
    return computed;
}

uint64_t millisToTicks(double millis)
{
    return static_cast<uint64_t>(millis * static_cast<double>(platformTicksPerSecond()) / 1000.0);
}

uint32_t platformPageSize()
{
    return pageSize.load(std::memory_order_relaxed);
}

void platformInitialize()
{
    pageSize.store(4096, std::memory_order_relaxed);
    platformTicksPerSecond();
}

} // namespace gc
