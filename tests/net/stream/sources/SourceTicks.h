#pragma once

// The network tick a progressive source's tests drive by hand, with the worker running beside it.
#include "net/stream/sources/ProgressiveStreamSource.h"
#include "platform/host/core/Clock.h"

#include <chrono>
#include <string>
#include <thread>

namespace net::sourcetest {

// Ticks the source until the stream has heard the status (or ten seconds pass).
template <typename Stream>
bool tickUntil(ProgressiveStreamSource& source, Stream& stream, const std::string& status)
{
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t limit = clock.monotonicNanoseconds() + 10'000'000'000ull;
    while (clock.monotonicNanoseconds() < limit) {
        source.tick();
        if (stream.heard(status))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Ticks for a while, for what must not happen.
inline void tickFor(ProgressiveStreamSource& source, int milliseconds)
{
    for (int i = 0; i < milliseconds / 5; ++i) {
        source.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace net::sourcetest
