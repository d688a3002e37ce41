#include "platform/ios/base/PlatformEvent.h"

#include "platform/host/core/Clock.h"
#include "platform/host/darwin/Threads.h"

#include <cerrno>

namespace platform {

PlatformEvent::PlatformEvent(void* owner) : owner_(owner)
{
    darwin::pthreadCondInit(&condition_);
    pthread_mutex_init(&mutex_, nullptr);
}

PlatformEvent::~PlatformEvent()
{
    pthread_cond_destroy(&condition_);
    pthread_mutex_destroy(&mutex_);
}

void PlatformEvent::signal()
{
    pthread_mutex_lock(&mutex_);
    signalled_ = true;
    pthread_mutex_unlock(&mutex_);
    pthread_cond_signal(&condition_);
}

bool PlatformEvent::wait(uint32_t timeoutMs)
{
    pthread_mutex_lock(&mutex_);
    if (timeoutMs == kForever) {
        while (!signalled_)
            pthread_cond_wait(&condition_, &mutex_);
    } else {
        // The deadline counts on the host's monotonic clock: a wall-clock change neither
        // stretches nor cuts the wait, and a stepped clock ends it.
        host::Clock& clock = host::Clock::current();
        uint64_t deadline = clock.monotonicNanoseconds() + uint64_t(timeoutMs) * 1000000u;
        while (!signalled_) {
            int result = clock.waitUntil(&condition_, &mutex_, deadline);
            if (result == ETIMEDOUT && !signalled_) {
                pthread_mutex_unlock(&mutex_);
                return true;
            }
            if (result != 0 && result != ETIMEDOUT)
                break;
        }
    }
    signalled_ = false;
    pthread_mutex_unlock(&mutex_);
    return false;
}

void PlatformEvent::reset()
{
    pthread_mutex_lock(&mutex_);
    signalled_ = false;
    pthread_mutex_unlock(&mutex_);
}

} // namespace platform
