#include "platform/host/darwin/SpinLock.h"

#include <sched.h>

namespace platform::darwin {

void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void SpinLock::lockContended()
{
    int spins = 0;
    do {
        while (__atomic_load_n(&flag_, __ATOMIC_RELAXED)) {
            if (++spins < 64)
                spinPause();
            else
                sched_yield();
        }
    } while (__atomic_test_and_set(&flag_, __ATOMIC_ACQUIRE));
}

} // namespace platform::darwin
