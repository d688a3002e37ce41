#pragma once

#include "player/PlatformCriticalSection.h"

#include <cstdint>

namespace platform {

class TSafeThread;

// The threads of one player, marked for suspension together when it pauses. Holds at most 31.
class ThreadList
{
public:
    static constexpr int32_t kCapacity = 31;

    // Nothing when the thread is listed already or the list is full.
    void add(TSafeThread* thread);
    // Closes the gap; nothing when the thread is not listed.
    void remove(TSafeThread* thread);
    int32_t count();
    void markAllForSuspend();
    void resumeAll();

private:
    TSafeThread* threads_[32] = {};
    int32_t count_ = 0;
    player::PlatformCriticalSection lock_;
};

} // namespace platform
