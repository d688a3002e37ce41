#include "platform/host/darwin/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace platform::darwin {

uint32_t arc4random()
{
    uint32_t value = 0;
    while (getrandom(&value, sizeof value, 0) != ssize_t(sizeof value)) {
        // The kernel source never runs dry once seeded; anything but an interruption is fatal.
        if (errno != EINTR)
            std::abort();
    }
    return value;
}

} // namespace platform::darwin
