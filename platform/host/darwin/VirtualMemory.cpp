#include "platform/host/darwin/VirtualMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace platform::darwin {

namespace {

std::atomic<int> decommitFailures{0};

constexpr std::size_t kHugePageBytes = kLargeBlockAlignment;
constexpr std::size_t kPageBytes = 4096;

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
    // The heap commits pages only as it hands them out: faulting them in here in one call is far
    // cheaper than one fault per page at first touch.
    void* mapped = mmap(address, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_POPULATE, -1, 0);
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

std::size_t largeBlockBytes(std::size_t bytes)
{
    return (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
}

void* mapLargeBlock(std::size_t bytes)
{
    const std::size_t length = largeBlockBytes(bytes);
    if (length < bytes || length > SIZE_MAX - kHugePageBytes)
        return nullptr;
    // Over-map by one huge page, then trim the head and tail so the block starts on a 2 MB boundary.
    void* mapped = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~std::uintptr_t(kHugePageBytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::size_t tail = start + length + kHugePageBytes - (aligned + length);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    // Advice only: a kernel without huge pages keeps the block in small pages.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

bool moveRange(void* from, std::size_t bytes, void* to)
{
    return mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, to) == to;
}

void failNextDecommits(int count)
{
    decommitFailures.store(count);
}

} // namespace platform::darwin
