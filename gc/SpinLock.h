#pragma once

#include "platform/host/darwin/SpinLock.h"

namespace gc {

// Every lock of the heap is a spin lock (OSSpinLock on the device): critical sections are short.
class SpinLock
{
public:
    void lock() { lock_.lock(); }
    bool tryLock() { return lock_.tryLock(); }
    void unlock() { lock_.unlock(); }
    // Forgets any holder; only for teardown, when no other thread can be using the lock.
    void reset() { lock_.unlock(); }

private:
    platform::darwin::SpinLock lock_;
};

// Holds a spin lock for a scope. Never place one in a frame that the out-of-memory abort may
// long-jump over (see GCHeap.h): its destructor would not run.
class SpinLockHolder
{
public:
    explicit SpinLockHolder(SpinLock& lock) : lock_(lock) { lock_.lock(); }
    ~SpinLockHolder() { lock_.unlock(); }
    SpinLockHolder(const SpinLockHolder&) = delete;
    SpinLockHolder& operator=(const SpinLockHolder&) = delete;

private:
    SpinLock& lock_;
};

} // namespace gc
