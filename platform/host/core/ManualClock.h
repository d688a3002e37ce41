#pragma once

#include "platform/host/core/Clock.h"

#include <atomic>

namespace platform::host {

// A clock that moves only when told to. The wall clock starts at 2014-06-02T12:00:00Z and the
// monotonic counter at zero; both move together.
class ManualClock final : public Clock
{
public:
    static constexpr int64_t kStartWallNanoseconds = 1401710400LL * 1000000000LL;

    uint64_t monotonicNanoseconds() const override;
    int64_t wallNanoseconds() const override;

    void advance(uint64_t nanoseconds);
    // Moves to a monotonic reading; a reading in the past leaves the clock where it is.
    void advanceTo(uint64_t monotonicNanoseconds);

private:
    std::atomic<uint64_t> elapsed_{0};
};

} // namespace platform::host
