#pragma once

#include <cstdint>

namespace platform::host {

// Every time read of the runtime goes through the current clock, so tests can step time.
class Clock
{
public:
    virtual ~Clock() = default;

    // Nanoseconds of a steady counter with an arbitrary origin.
    virtual uint64_t monotonicNanoseconds() const = 0;
    // Nanoseconds since 1970-01-01T00:00:00Z.
    virtual int64_t wallNanoseconds() const = 0;

    // The process-wide clock: the system clock unless a test installed another one.
    static Clock& current();
    // Installs a clock (null restores the system clock); the caller keeps it alive while installed.
    static void setCurrent(Clock* clock);
};

} // namespace platform::host
