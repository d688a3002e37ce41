#pragma once

#include "platform/host/core/Clock.h"

namespace platform::host {

// The machine's clocks: CLOCK_MONOTONIC and CLOCK_REALTIME.
class SystemClock final : public Clock
{
public:
    uint64_t monotonicNanoseconds() const override;
    int64_t wallNanoseconds() const override;
};

} // namespace platform::host
