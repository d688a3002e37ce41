#pragma once

#include "platform/host/darwin/SpinLock.h"

#include <atomic>

namespace platform::host {

// A lock that one thread, the favoured one, takes nearly every time: it takes it with plain
// stores and loads, no atomic read-modify-write and no fence. It marks itself inside, then looks
// for waiters; any other thread raises the waiters' flag, makes every running thread of the
// process pass a full memory barrier (the kernel's membarrier), then waits until the favoured
// thread is not inside: one of the two always sees the other. Others pay that barrier, about a
// microsecond, each time. Where the kernel offers no such barrier nobody is favoured and every
// thread takes the spin lock. Not recursive.
class FavouredLock
{
public:
    // Made by the lock's holder: the calling thread becomes the favoured one.
    void favourThisThread();

    void lock()
    {
        if (favoured_.load(std::memory_order_relaxed) == threadMark()) {
            inside_.store(true, std::memory_order_relaxed);
            // The barrier the other threads make this thread pass stands here.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (!othersWaiting_.load(std::memory_order_acquire)) {
                heldInside_ = true;
                return;
            }
            inside_.store(false, std::memory_order_release);
        }
        lockSlowly();
    }

    void unlock()
    {
        if (heldInside_) {
            heldInside_ = false;
            inside_.store(false, std::memory_order_release);
            return;
        }
        unlockSlowly();
    }

    // An address only the calling thread reads back as its own.
    static const void* threadMark()
    {
        static thread_local const char mark = 0;
        return &mark;
    }

private:
    void lockSlowly();
    void unlockSlowly();

    darwin::SpinLock spin_;
    std::atomic<const void*> favoured_ {nullptr};
    std::atomic<bool> inside_ {false};
    std::atomic<bool> othersWaiting_ {false};
    // The holder's own: how it took the lock.
    bool heldInside_ = false;
    bool raisedFlag_ = false;
};

} // namespace platform::host
