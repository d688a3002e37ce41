#pragma once

#include "player/CriticalSection.h"

#include <pthread.h>

namespace player {

// CriticalSection over a recursive pthread mutex.
class PlatformCriticalSection final : public CriticalSection
{
public:
    // A mutex that cannot be made ends the process with a message: a section that does not
    // exclude would corrupt whatever it guards.
    PlatformCriticalSection();
    ~PlatformCriticalSection() override;

    // 0, or the error of the first pthread call that failed (ready stays false).
    int initMutex();
    // Destroys the mutex unless another thread holds it; ready is false afterwards either way.
    void destroyMutex();
    bool ready() const { return ready_; }

    // The mutex for condition waits (Condition::wait).
    pthread_mutex_t* nativeMutex() { return &mutex_; }

protected:
    void platformLock() override;
    void platformUnlock() override;

private:
    pthread_mutex_t mutex_;
    bool ready_ = false;
};

} // namespace player
