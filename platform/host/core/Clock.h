#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform::host {

// Every time read and every timed wait of the runtime goes through the current clock, so tests
// can step time. Conditions waited on through a clock must count on CLOCK_MONOTONIC
// (darwin::pthreadCondInit makes them so).
class Clock
{
public:
    static constexpr uint64_t kForever = UINT64_MAX;

    virtual ~Clock() = default;

    // Nanoseconds of a steady counter with an arbitrary origin.
    virtual uint64_t monotonicNanoseconds() const = 0;
    // Nanoseconds since 1970-01-01T00:00:00Z.
    virtual int64_t wallNanoseconds() const = 0;
    // Nanoseconds that pass while the calling thread works: what bounds a slice of work (the
    // collector's). A clock that stands still while the thread runs counts the thread's
    // processor time instead.
    virtual uint64_t workNanoseconds() const { return monotonicNanoseconds(); }
    // A steady counter for time stamps taken at a high rate (telemetry records, samples), cheaper
    // to read than monotonicNanoseconds and moving with it, at ticksPerSecond. Plain
    // clocks count nanoseconds.
    virtual uint64_t ticks() const { return monotonicNanoseconds(); }
    virtual uint64_t ticksPerSecond() const { return 1000000000u; }

    virtual void sleepFor(uint64_t nanoseconds) = 0;
    // pthread_cond_timedwait to a monotonic reading of this clock (kForever: no limit). The caller
    // holds the mutex. Answers 0 when woken (possibly spuriously) and ETIMEDOUT once the deadline
    // has passed.
    virtual int waitUntil(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadline) = 0;

    // Work due at a monotonic reading. A clock that moves by itself answers 0 (no alarm): its
    // users wait for their deadlines. A stepped clock runs the alarm inside the step that reaches it.
    virtual uint64_t scheduleAlarm(uint64_t deadline, std::function<void()> work);
    // Cancels an alarm that has not started; it never waits for one running on another thread.
    virtual void cancelAlarm(uint64_t alarm);

    // The process-wide clock: the system clock unless a test installed another one.
    static Clock& current();
    // Installs a clock (null restores the system clock); the caller keeps it alive while installed.
    static void setCurrent(Clock* clock);

    // current().ticks() for readers at a high rate: while the system clock is current and counts
    // processor cycles, the counter is read in line, without a call.
    static uint64_t currentTicks()
    {
#if defined(__x86_64__)
        if (cyclesCurrent_.load(std::memory_order_relaxed))
            return __builtin_ia32_rdtsc();
#endif
        return current().ticks();
    }

private:
    friend class SystemClock;
    // By the system clock once it knows whether it counts cycles.
    static void systemClockCountsCycles(bool counts);

    static std::atomic<bool> cyclesCurrent_;
};

// Tick counts to whole microseconds, truncated, in one multiplication: the high half of ticks
// times 2^64 microseconds per tick, rounded up so that exact quotients (nanoseconds at a multiple
// of 1000) do not fall one short. Rates of at most 1 MHz divide.
class TickScale
{
public:
    explicit TickScale(uint64_t ticksPerSecond)
        : ticksPerSecond_(ticksPerSecond),
          factor_(ticksPerSecond > kMicrosecondsPerSecond
                      ? uint64_t(((unsigned __int128)(kMicrosecondsPerSecond) << 64) / ticksPerSecond + 1)
                      : 0)
    {
    }

    uint64_t microseconds(uint64_t ticks) const
    {
        if (factor_)
            return uint64_t(((unsigned __int128)(ticks) * factor_) >> 64);
        return uint64_t((unsigned __int128)(ticks) * kMicrosecondsPerSecond / ticksPerSecond_);
    }

private:
    static constexpr uint64_t kMicrosecondsPerSecond = 1000000u;

    uint64_t ticksPerSecond_;
    uint64_t factor_;
};

} // namespace platform::host
