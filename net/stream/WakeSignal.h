#pragma once

#include <pthread.h>

#include <cstdint>

namespace net::stream {

// What a decoding or feeding thread sleeps on between passes: a wake reaches every waiter, and the
// timed waits count on the host clock, so a stepped test clock ends them.
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void wakeAll();
    // Until woken (the wake is then used up) or `ms` pass.
    void wait(uint32_t ms);

private:
    pthread_mutex_t mutex_;
    pthread_cond_t condition_;
    // Bumped by every wake: a waiter that saw it change has been woken.
    uint64_t wakes_ = 0;
    uint64_t seen_ = 0;
};

} // namespace net::stream
