#include "platform/host/core/SystemClock.h"

#include <cerrno>
#include <ctime>

namespace platform::host {

namespace {

timespec toTimespec(uint64_t nanoseconds)
{
    return timespec{time_t(nanoseconds / 1000000000u), long(nanoseconds % 1000000000u)};
}

} // namespace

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

uint64_t SystemClock::monotonicNanoseconds() const
{
    return realMonotonicNanoseconds();
}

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
