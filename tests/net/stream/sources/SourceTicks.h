#pragma once

// The network tick a progressive source's tests drive by hand, with the worker running beside it.
#include "net/stream/sources/ProgressiveStreamSource.h"
#include "platform/host/core/Clock.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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

// Holds the source's worker once it has taken its first seek, until released: a test asks a later
// seek while the first is under way, without a race.
class FirstSeekHold {
public:
    explicit FirstSeekHold(ProgressiveStreamSource& source)
    {
        source.setSeekTakenHookForTests([this] {
            std::unique_lock<std::mutex> hold(mutex_);
            if (++taken_ == 1) {
                changed_.notify_all();
                changed_.wait(hold, [this] { return released_; });
            }
        });
    }
    void waitTaken()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return taken_ >= 1; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int taken_ = 0;
    bool released_ = false;
};

} // namespace net::sourcetest
