#pragma once

#include "platform/host/core/Clock.h"

namespace platform::host {

// The machine's clocks: CLOCK_MONOTONIC and CLOCK_REALTIME.
class SystemClock final : public Clock
{
public:
    uint64_t monotonicNanoseconds() const override;
    int64_t wallNanoseconds() const override;
    // The processor's time-stamp counter where the kernel keeps time with it (one rate on every
    // core, through sleep states), its rate measured against CLOCK_MONOTONIC once; else
    // nanoseconds.
    uint64_t ticks() const override;
    uint64_t ticksPerSecond() const override;
    void sleepFor(uint64_t nanoseconds) override;
    int waitUntil(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadline) override;

    // The real monotonic reading, whatever clock is installed (watchdogs, benchmarks).
    static uint64_t realMonotonicNanoseconds();
    // The processor time the calling thread has used (run statistics).
    static uint64_t threadCpuNanoseconds();
    // The same for another live thread of the process; zero for one that has ended.
    static uint64_t threadCpuNanoseconds(pthread_t thread);

private:
    // Measured once; tells Clock, which then reads the counter in line while this clock is current.
    static bool countsCycles();
};

} // namespace platform::host
