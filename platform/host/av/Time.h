#pragma once

#include <cstdint>

namespace platform::av {

// A media time as a rational number of seconds (CMTime); an invalid time has no timescale.
struct Time
{
    enum Flags : uint32_t { kValid = 1 };

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;

    static Time make(int64_t value, int32_t timescale) { return {value, timescale, timescale > 0 ? uint32_t(kValid) : 0u}; }
    static Time makeWithSeconds(double seconds, int32_t timescale)
    {
        return make(int64_t(seconds * timescale + (seconds < 0 ? -0.5 : 0.5)), timescale);
    }
    static Time zero() { return make(0, 1); }
    bool isValid() const { return (flags & kValid) != 0; }
    // 0 for an invalid time.
    double seconds() const { return isValid() ? double(value) / timescale : 0; }
    // -1, 0 or 1 as a is before, at or after b; invalid times sort after every valid one.
    static int32_t compare(const Time& a, const Time& b);
};

} // namespace platform::av
