#include "net/stream/WakeSignal.h"

#include "platform/host/core/Clock.h"
#include "platform/host/darwin/Threads.h"

#include <cerrno>

namespace net::stream {

WakeSignal::WakeSignal()
{
    pthread_mutex_init(&mutex_, nullptr);
    platform::darwin::pthreadCondInit(&condition_);
}

WakeSignal::~WakeSignal()
{
    pthread_cond_destroy(&condition_);
    pthread_mutex_destroy(&mutex_);
}

void WakeSignal::wakeAll()
{
    pthread_mutex_lock(&mutex_);
    ++wakes_;
    pthread_cond_broadcast(&condition_);
    pthread_mutex_unlock(&mutex_);
}

void WakeSignal::wait(uint32_t ms)
{
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t deadline = clock.monotonicNanoseconds() + uint64_t(ms) * 1000000u;
    pthread_mutex_lock(&mutex_);
    while (wakes_ == seen_) {
        const int result = clock.waitUntil(&condition_, &mutex_, deadline);
        if (result != 0)
            break;
    }
    seen_ = wakes_;
    pthread_mutex_unlock(&mutex_);
}

} // namespace net::stream
