#include "platform/host/darwin/Threads.h"

#include "platform/host/core/Clock.h"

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

int pthreadSetName(const char* name)
{
    char cut[16] = {};
    for (size_t i = 0; name && name[i] && i < sizeof cut - 1; ++i)
        cut[i] = name[i];
    return pthread_setname_np(pthread_self(), cut);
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
    host::Clock& clock = host::Clock::current();
    uint64_t deadline = clock.monotonicNanoseconds() + uint64_t(relative->tv_sec) * 1000000000u
        + uint64_t(relative->tv_nsec);
    return clock.waitUntil(condition, mutex, deadline);
}

} // namespace platform::darwin
