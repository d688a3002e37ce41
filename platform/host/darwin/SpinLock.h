#pragma once

namespace platform::darwin {

// One step of a busy wait: tells the processor this thread spins, so that it yields the core's
// resources to its sibling and lowers the cost of leaving the loop.
void spinPause();

// OSSpinLock: a test-and-set flag; waiters spin with a pause, then yield the processor. The flag is
// a plain byte worked by the compiler's atomic builtins (what std::atomic_flag compiles to), so
// that this header, which most of the tree includes through the heap, needs no <atomic>.
class SpinLock
{
public:
    void lock()
    {
        if (__atomic_test_and_set(&flag_, __ATOMIC_ACQUIRE))
            lockContended();
    }

    bool tryLock() { return !__atomic_test_and_set(&flag_, __ATOMIC_ACQUIRE); }

    void unlock() { __atomic_clear(&flag_, __ATOMIC_RELEASE); }

private:
    void lockContended();

    unsigned char flag_ = 0;
};

} // namespace platform::darwin
