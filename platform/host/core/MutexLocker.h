#pragma once

#include <pthread.h>

namespace platform::host {

// Holds a pthread mutex for a scope; the stand-ins keep pthread mutexes for their condition
// variables on the monotonic clock.
class MutexLocker
{
public:
    explicit MutexLocker(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    ~MutexLocker() { pthread_mutex_unlock(&mutex_); }
    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;

private:
    pthread_mutex_t& mutex_;
};

} // namespace platform::host
