#include "platform/host/darwin/VirtualMemory.h"

#include <sys/mman.h>

#include <atomic>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace platform::darwin {

namespace {

std::atomic<int> decommitFailures{0};

} // namespace

void* reserveRange(void* hint, std::size_t bytes, int)
{
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (hint)
        flags |= MAP_FIXED_NOREPLACE;
    void* address = mmap(hint, bytes, PROT_NONE, flags, -1, 0);
    if (address == MAP_FAILED)
        return nullptr;
    // Kernels before 4.17 treat the flag as a plain hint.
    if (hint && address != hint) {
        munmap(address, bytes);
        return nullptr;
    }
    return address;
}

bool commitRange(void* address, std::size_t bytes, int)
{
    void* mapped = mmap(address, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return mapped == address;
}

bool decommitRange(void* address, std::size_t bytes, int)
{
    for (int pending = decommitFailures.load(); pending > 0;) {
        if (decommitFailures.compare_exchange_weak(pending, pending - 1))
            return false;
    }
    void* mapped = mmap(address, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    if (mapped != address)
        return false;
    return madvise(address, bytes, MADV_DONTFORK) == 0;
}

bool releaseRange(void* address, std::size_t bytes)
{
    return munmap(address, bytes) == 0;
}

void failNextDecommits(int count)
{
    decommitFailures.store(count);
}

} // namespace platform::darwin
