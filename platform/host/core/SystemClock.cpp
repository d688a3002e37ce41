#include "platform/host/core/SystemClock.h"

#include <cerrno>
#include <pthread.h>
#include <cstdio>
#include <cstring>
#include <ctime>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace platform::host {

namespace {

timespec toTimespec(uint64_t nanoseconds)
{
    return timespec{time_t(nanoseconds / 1000000000u), long(nanoseconds % 1000000000u)};
}

struct CycleCounter {
    bool used = false;
    uint64_t perSecond = 1000000000u;
};

#if defined(__x86_64__)
bool invariantTimeStampCounter()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx) && (edx & (1u << 8)) != 0;
}

// The kernel picks the counter only once it found it steady and in step across cores.
bool kernelKeepsTimeWithTheCounter()
{
    FILE* file = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r");
    if (!file)
        return false;
    char name[32] = {};
    const bool read = std::fgets(name, sizeof name, file) != nullptr;
    std::fclose(file);
    return read && std::strcmp(name, "tsc\n") == 0;
}

struct PairedReading {
    uint64_t cycles = 0;
    uint64_t nanoseconds = 0;
};

// The monotonic reading bracketed most tightly by two counter readings, against their middle.
PairedReading pairedReading()
{
    PairedReading best;
    uint64_t narrowest = UINT64_MAX;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint64_t before = __rdtsc();
        const uint64_t nanoseconds = SystemClock::realMonotonicNanoseconds();
        const uint64_t width = __rdtsc() - before;
        if (width < narrowest) {
            narrowest = width;
            best = PairedReading {before + width / 2, nanoseconds};
        }
    }
    return best;
}

CycleCounter measureCycleCounter()
{
    if (!invariantTimeStampCounter() || !kernelKeepsTimeWithTheCounter())
        return {};
    // 20 ms between the pairs: reading errors of tens of nanoseconds weigh a few parts per million.
    const PairedReading first = pairedReading();
    timespec pause = toTimespec(20000000u);
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    const PairedReading second = pairedReading();
    if (second.cycles <= first.cycles || second.nanoseconds <= first.nanoseconds)
        return {};
    const double rate = double(second.cycles - first.cycles) * 1e9 / double(second.nanoseconds - first.nanoseconds);
    return CycleCounter {true, uint64_t(rate + 0.5)};
}
#else
CycleCounter measureCycleCounter() { return {}; }
#endif

const CycleCounter& cycleCounter()
{
    static const CycleCounter counter = measureCycleCounter();
    return counter;
}

} // namespace

bool SystemClock::countsCycles()
{
    static const bool counts = [] {
        const bool used = cycleCounter().used;
        systemClockCountsCycles(used);
        return used;
    }();
    return counts;
}

uint64_t SystemClock::realMonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t SystemClock::threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t SystemClock::threadCpuNanoseconds(pthread_t thread)
{
    clockid_t clock;
    timespec now{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return 0;
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t SystemClock::monotonicNanoseconds() const
{
    return realMonotonicNanoseconds();
}

uint64_t SystemClock::ticks() const
{
#if defined(__x86_64__)
    if (countsCycles())
        return __rdtsc();
#endif
    return realMonotonicNanoseconds();
}

uint64_t SystemClock::ticksPerSecond() const { return cycleCounter().perSecond; }

int64_t SystemClock::wallNanoseconds() const
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_nsec);
}

void SystemClock::sleepFor(uint64_t nanoseconds)
{
    timespec remaining = toTimespec(nanoseconds);
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

int SystemClock::waitUntil(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadline)
{
    if (deadline == kForever)
        return pthread_cond_wait(condition, mutex);
    timespec absolute = toTimespec(deadline);
    return pthread_cond_timedwait(condition, mutex, &absolute);
}

} // namespace platform::host
