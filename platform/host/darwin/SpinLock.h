#pragma once

#include <atomic>

namespace platform::darwin {

// OSSpinLock: a test-and-set flag; waiters spin with a pause, then yield the processor.
class SpinLock
{
public:
    void lock()
    {
        if (flag_.test_and_set(std::memory_order_acquire))
            lockContended();
    }

    bool tryLock() { return !flag_.test_and_set(std::memory_order_acquire); }

    void unlock() { flag_.clear(std::memory_order_release); }

private:
    void lockContended();

    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

} // namespace platform::darwin
