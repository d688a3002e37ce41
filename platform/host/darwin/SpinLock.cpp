#include "platform/host/darwin/SpinLock.h"

#include <sched.h>

namespace platform::darwin {

namespace {

void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void SpinLock::lockContended()
{
    int spins = 0;
    do {
        while (flag_.test(std::memory_order_relaxed)) {
            if (++spins < 64)
                pause();
            else
                sched_yield();
        }
    } while (flag_.test_and_set(std::memory_order_acquire));
}

} // namespace platform::darwin
