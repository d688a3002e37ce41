#include "player/PlatformCriticalSection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace player {

PlatformCriticalSection::PlatformCriticalSection()
{
    if (int error = initMutex()) {
        std::fprintf(stderr, "PlatformCriticalSection: cannot create a recursive mutex: %s\n", std::strerror(error));
        std::abort();
    }
}

PlatformCriticalSection::~PlatformCriticalSection()
{
    destroyMutex();
}

int PlatformCriticalSection::initMutex()
{
    ready_ = false;
    pthread_mutexattr_t attributes;
    int error = pthread_mutexattr_init(&attributes);
    if (error)
        return error;
    error = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (!error)
        error = pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
    ready_ = error == 0;
    return error;
}

void PlatformCriticalSection::destroyMutex()
{
    if (!ready_)
        return;
    if (pthread_mutex_trylock(&mutex_) == 0) {
        pthread_mutex_unlock(&mutex_);
        pthread_mutex_destroy(&mutex_);
    }
    ready_ = false;
}

void PlatformCriticalSection::platformLock()
{
    if (ready_)
        pthread_mutex_lock(&mutex_);
}

void PlatformCriticalSection::platformUnlock()
{
    if (ready_)
        pthread_mutex_unlock(&mutex_);
}

} // namespace player
