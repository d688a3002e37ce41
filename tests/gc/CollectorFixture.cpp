#include "CollectorFixture.h"

#include "platform/host/core/ManualClock.h"

#include <cerrno>
#include <cstring>

namespace gc::testing {

uint64_t SteppingClock::monotonicNanoseconds() const
{
    return now_.fetch_add(kStepNanoseconds) + kStepNanoseconds;
}

int64_t SteppingClock::wallNanoseconds() const
{
    return platform::host::ManualClock::kStartWallNanoseconds + int64_t(monotonicNanoseconds());
}

void SteppingClock::sleepFor(uint64_t nanoseconds)
{
    now_ += nanoseconds;
}

int SteppingClock::waitUntil(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadline)
{
    if (deadline == kForever)
        return pthread_cond_wait(condition, mutex);
    uint64_t now = now_.load();
    while (now < deadline && !now_.compare_exchange_weak(now, deadline)) {
    }
    return ETIMEDOUT;
}

__attribute__((noinline)) void clobberStack()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof buffer);
    asm volatile("" : : "r"(buffer) : "memory");
}

} // namespace gc::testing
