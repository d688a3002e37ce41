#include "platform/host/darwin/Threads.h"

#include "platform/host/core/SystemClock.h"

namespace platform::darwin {

void* pthreadGetStackAddr(pthread_t thread)
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(thread, &attributes) != 0)
        return nullptr;
    void* lowest = nullptr;
    size_t size = 0;
    int result = pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    if (result != 0)
        return nullptr;
    return static_cast<char*>(lowest) + size;
}

int pthreadCondInit(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    int result = pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
    return result;
}

int pthreadCondTimedwaitRelative(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* relative)
{
    // The condition counts on CLOCK_MONOTONIC, which is what the system clock reads.
    uint64_t deadline = host::SystemClock().monotonicNanoseconds() + uint64_t(relative->tv_sec) * 1000000000u
        + uint64_t(relative->tv_nsec);
    timespec absolute{time_t(deadline / 1000000000u), long(deadline % 1000000000u)};
    return pthread_cond_timedwait(condition, mutex, &absolute);
}

} // namespace platform::darwin
