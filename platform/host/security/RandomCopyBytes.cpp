#include "platform/host/security/RandomCopyBytes.h"

#include <atomic>
#include <cerrno>
#include <sys/random.h>

namespace platform::sec {

namespace {

std::atomic<bool> failing{false};

} // namespace

int SecRandomCopyBytes(SecRandomRef, size_t count, void* bytes)
{
    if (failing.load() || (!bytes && count))
        return errSecRandomFailure;
    auto* p = static_cast<unsigned char*>(bytes);
    while (count) {
        ssize_t got = getrandom(p, count, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errSecRandomFailure;
        }
        p += got;
        count -= static_cast<size_t>(got);
    }
    return errSecSuccess;
}

void setRandomCopyBytesFailsForTesting(bool fails) { failing.store(fails); }

} // namespace platform::sec
