#include "platform/host/darwin/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace platform::darwin {

uint32_t arc4random()
{
    uint32_t value = 0;
    arc4random_buf(&value, sizeof value);
    return value;
}

void arc4random_buf(void* bytes, size_t count)
{
    auto* out = static_cast<uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            // The kernel source never runs dry once seeded; anything but an interruption is fatal.
            if (errno != EINTR)
                std::abort();
            continue;
        }
        out += got;
        count -= size_t(got);
    }
}

} // namespace platform::darwin
