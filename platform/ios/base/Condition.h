#pragma once

#include <pthread.h>

#include <cstdint>

namespace player {
class PlatformCriticalSection;
}

namespace platform {

// A condition whose waits use the mutex of a PlatformCriticalSection the caller holds.
class Condition
{
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // False only when the time-out passed; ms = -1 waits without limit and answers true.
    static bool wait(Condition& condition, player::PlatformCriticalSection& section, int32_t ms);
    static void notifyAll(Condition& condition);

private:
    pthread_cond_t condition_;
};

} // namespace platform
