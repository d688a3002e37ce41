#include "platform/ios/base/PlatformClock.h"

#include "platform/host/core/Clock.h"
#include "platform/host/core/TimeZone.h"
#include "platform/host/darwin/MachTime.h"
#include "platform/host/darwin/ProcessUsage.h"
#include "platform/host/darwin/Sysctl.h"
#include "platform/host/foundation/AbsoluteTime.h"
#include "platform/host/quartz/MediaTime.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <sched.h>

namespace platform {

namespace {

std::atomic<uint64_t> tickBaseMicros{0};

struct TickFactors
{
    double high;
    double low;
};

const TickFactors& tickFactors()
{
    static std::once_flag once;
    static TickFactors factors;
    std::call_once(once, [] {
        double scale = getMachTimebaseScale();
        factors.high = 257.69803776 / scale;
        factors.low = 0.00000006 / scale;
    });
    return factors;
}

} // namespace

void platformSleepMs(uint32_t ms)
{
    host::Clock::current().sleepFor(uint64_t(ms / 1000) * 1000000000u + uint64_t(ms % 1000) * 1000000u);
}

void platformYield()
{
    sched_yield();
}

unsigned getCpuCount()
{
    static std::once_flag once;
    static unsigned count;
    std::call_once(once, [] {
        int32_t value = 0;
        count = darwin::sysctlInt("hw.ncpu", value) && value > 0 ? unsigned(value) : 1u;
    });
    return count;
}

double getNormalizedProcessCpuTime()
{
    static std::once_flag once;
    static double factor;
    std::call_once(once, [] { factor = 0.000001 / double(getCpuCount()); });
    return double(darwin::processCpuMicroseconds()) * factor;
}

double getWallClockMs()
{
    return (ns::absoluteTimeGetCurrent() + ns::kAbsoluteTimeIntervalSince1970) * 1000;
}

void initTickClock()
{
    uint64_t expected = 0;
    tickBaseMicros.compare_exchange_strong(expected, uint64_t(ca::currentMediaTime() * 1000000));
}

int32_t getTickMs()
{
    uint64_t now = uint64_t(ca::currentMediaTime() * 1000000);
    double ms = double(int64_t(now - tickBaseMicros.load(std::memory_order_relaxed))) * 0.001;
    while (ms >= 2147483648.0)
        ms -= 2147483648.0;
    return int32_t(std::lrint(ms));
}

uint64_t getMediaTimeMicros()
{
    return uint64_t(ca::currentMediaTime() * 1000000);
}

double getMachTimebaseScale()
{
    static std::once_flag once;
    static double scale;
    std::call_once(once, [] {
        darwin::TimebaseInfo timebase{};
        darwin::timebaseInfo(&timebase);
        scale = double(timebase.denom) / double(timebase.numer);
    });
    return scale;
}

uint32_t getTickCount60()
{
    const TickFactors& factors = tickFactors();
    uint64_t t = darwin::absoluteTime();
    double low = double(uint32_t(t)) * factors.low;
    if (t < (uint64_t(1) << 32))
        return uint32_t(uint64_t(low));
    return uint32_t(uint64_t(double(uint32_t(t >> 32)) * factors.high + low));
}

double getStandardTimeZoneOffsetMs(double timeMs)
{
    return host::TimeZone::standardOffsetMs(timeMs);
}

double getDaylightSavingOffsetMs(double timeMs)
{
    return host::TimeZone::daylightSavingOffsetMs(timeMs);
}

} // namespace platform
