#include "platform/ios/base/ThreadList.h"

#include "platform/ios/base/TSafeThread.h"
#include "player/ScopedLock.h"

namespace platform {

void ThreadList::add(TSafeThread* thread)
{
    player::ScopedLock hold(lock_);
    // Listed once: a second entry would outlive the thread when the first one is removed.
    for (int32_t i = 0; i < count_; ++i) {
        if (threads_[i] == thread)
            return;
    }
    if (count_ < kCapacity)
        threads_[count_++] = thread;
}

void ThreadList::remove(TSafeThread* thread)
{
    player::ScopedLock hold(lock_);
    for (int32_t i = 0; i < count_; ++i) {
        if (threads_[i] != thread)
            continue;
        for (int32_t j = i; j + 1 < count_; ++j)
            threads_[j] = threads_[j + 1];
        threads_[--count_] = nullptr;
        return;
    }
}

int32_t ThreadList::count()
{
    player::ScopedLock hold(lock_);
    return count_;
}

void ThreadList::markAllForSuspend()
{
    player::ScopedLock hold(lock_);
    for (int32_t i = 0; i < count_; ++i)
        threads_[i]->markForSuspend();
}

void ThreadList::resumeAll()
{
    player::ScopedLock hold(lock_);
    for (int32_t i = 0; i < count_; ++i)
        threads_[i]->resume();
}

} // namespace platform
