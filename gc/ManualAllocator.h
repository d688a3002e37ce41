#pragma once

#include "gc/FixedAlloc.h"
#include "gc/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace gc {

class GCHeap;

// The allocator of the runtime's explicitly freed objects: 41 locked pools for sizes up to
// 2016 bytes, whole pages above. Embedded in the page heap.
class ManualAllocator
{
public:
    static constexpr int kPoolCount = 41;
    static constexpr size_t kLargestPooledSize = 2016;
    enum Flags : uint32_t {
        kZero = 1,
        kCanFail = 2,
    };

    struct Usage
    {
        uint64_t bytesInUse;
        uint64_t totalPages;
    };

    explicit ManualAllocator(GCHeap* heap);
    ~ManualAllocator();
    ManualAllocator(const ManualAllocator&) = delete;
    ManualAllocator& operator=(const ManualAllocator&) = delete;

    // Null only with kCanFail.
    void* alloc(size_t size, uint32_t flags = 0);
    // Null does nothing.
    void free(void* memory);
    // A block of the new size holding the first min(old, new) bytes of the old one, which is
    // freed. A null block only allocates; a failed request (kCanFail) leaves the old block be.
    void* realloc(void* memory, size_t size, uint32_t flags = 0);
    // The bytes an allocated block holds: its pool's item size, or its whole pages.
    size_t blockSize(const void* memory);
    void* largeAlloc(size_t size, uint32_t flags);
    void largeFree(void* memory);

    // The allocated block containing the address: start and size in bytes.
    bool findBlock(const void* address, void*& start, size_t& size);
    // Records the latest allocation of an object that embeds a root, for findBlock.
    void noteAllocation(const void* address, size_t size);

    Usage usage();
    uint64_t largePages() const { return largePages_; }
    // The pool serving requests of this size (at most 2016 bytes).
    FixedAlloc& poolFor(size_t size);
    FixedAlloc& pool(int index) { return *reinterpret_cast<FixedAlloc*>(poolStorage_[index].bytes); }

    // Frees every block of every pool and resets the locks (heap destruction).
    void destroy();

private:
    GCHeap* heap_;
    struct alignas(FixedAlloc) PoolStorage
    {
        unsigned char bytes[sizeof(FixedAlloc)];
    };
    PoolStorage poolStorage_[kPoolCount];
    SpinLock lastAllocationLock_;
    const void* lastAllocation_ = nullptr;
    size_t lastAllocationSize_ = 0;
    SpinLock largeLock_;
    uint64_t largePages_ = 0;
};

// Process-wide shortcuts on the page heap's manual allocator (flags 0).
void* manualAlloc(size_t size);
void manualFree(void* memory);

} // namespace gc
