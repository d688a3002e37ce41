#include "gc/ManualAllocator.h"

#include "gc/GCHeap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gc {

namespace {

constexpr uint32_t kPoolSizes[ManualAllocator::kPoolCount] = {
    8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112,  120,  128,  136, 144, 152, 160, 168,
    176, 192, 208, 224, 232, 248, 264, 288, 304, 336, 360, 400, 448, 504, 576, 672, 800, 1008, 1344, 2016};

constexpr size_t kTableEntries = (ManualAllocator::kLargestPooledSize + 7) / 8 + 1;

// The pool for a request of n bytes is sizeToPool[(n + 7) >> 3]: one lookup, no search.
struct SizeTable
{
    unsigned char pool[kTableEntries];

    constexpr SizeTable() : pool{}
    {
        int index = 0;
        for (size_t entry = 0; entry < kTableEntries; ++entry) {
            size_t largestRequest = entry * 8;
            while (kPoolSizes[index] < largestRequest)
                ++index;
            pool[entry] = static_cast<unsigned char>(index);
        }
    }
};

constexpr SizeTable sizeToPool;
static_assert(kTableEntries == 253);

} // namespace

ManualAllocator::ManualAllocator(GCHeap* heap) : heap_(heap)
{
    for (int index = 0; index < kPoolCount; ++index)
        new (poolStorage_[index].bytes) FixedAlloc(heap, kPoolSizes[index], true);
}

ManualAllocator::~ManualAllocator()
{
    for (int index = 0; index < kPoolCount; ++index)
        pool(index).~FixedAlloc();
}

FixedAlloc& ManualAllocator::poolFor(size_t size)
{
    return pool(sizeToPool.pool[(size + 7) >> 3]);
}

void* ManualAllocator::alloc(size_t size, uint32_t flags)
{
    if (size > kLargestPooledSize)
        return largeAlloc(size, flags);
    return poolFor(size).alloc(size, flags);
}

void* ManualAllocator::largeAlloc(size_t size, uint32_t flags)
{
    if (uint64_t(size) + 4096 > UINT32_MAX)
        GCHeap::abortObjectTooLarge();
    uint64_t pages = (uint64_t(size) + 4095) >> 12;
    uint32_t pageFlags = GCHeap::kExpand;
    if (flags & kZero)
        pageFlags |= GCHeap::kZero;
    if (flags & kCanFail)
        pageFlags |= GCHeap::kCanFail;
    void* memory = heap_->allocPages(pages, pageFlags);
    if (!memory)
        return nullptr;
    if (heap_->profilerHooksOn())
        heap_->profileAlloc(memory, pages * GCHeap::kPageSize);
    largeLock_.lock();
    largePages_ += pages;
    largeLock_.unlock();
    return memory;
}

void ManualAllocator::free(void* memory)
{
    if (!memory)
        return;
    if ((reinterpret_cast<uintptr_t>(memory) & 4095) == 0)
        largeFree(memory);
    else
        FixedAlloc::freeItem(memory);
}

void* ManualAllocator::realloc(void* memory, size_t size, uint32_t flags)
{
    void* grown = alloc(size, flags);
    if (!grown || !memory)
        return grown;
    std::memcpy(grown, memory, std::min(size, blockSize(memory)));
    free(memory);
    return grown;
}

size_t ManualAllocator::blockSize(const void* memory)
{
    if ((reinterpret_cast<uintptr_t>(memory) & 4095) == 0)
        return size_t(heap_->runSize(memory) * GCHeap::kPageSize);
    return FixedBlock::of(memory)->size;
}

void ManualAllocator::largeFree(void* memory)
{
    uint64_t pages = heap_->runSize(memory);
    largeLock_.lock();
    largePages_ -= pages;
    largeLock_.unlock();
    if (heap_->profilerHooksOn()) {
        heap_->profileRelease(memory, pages * GCHeap::kPageSize);
        heap_->profileFree(memory, pages * GCHeap::kPageSize);
    }
    heap_->freePages(memory, false);
}

bool ManualAllocator::findBlock(const void* address, void*& start, size_t& size)
{
    const char* byte = static_cast<const char*>(address);
    lastAllocationLock_.lock();
    const char* recorded = static_cast<const char*>(lastAllocation_);
    size_t recordedSize = lastAllocationSize_;
    lastAllocationLock_.unlock();
    if (recorded && byte >= recorded && byte < recorded + recordedSize) {
        start = const_cast<char*>(recorded);
        size = recordedSize;
        return true;
    }
    for (int index = 0; index < kPoolCount; ++index) {
        void* item = nullptr;
        if (pool(index).findItem(address, item)) {
            start = item;
            size = pool(index).itemSize();
            return true;
        }
    }
    void* base = nullptr;
    uint64_t pages = 0;
    if (!heap_->findRun(address, base, pages))
        return false;
    start = base;
    size = size_t(pages * GCHeap::kPageSize);
    return true;
}

void ManualAllocator::noteAllocation(const void* address, size_t size)
{
    lastAllocationLock_.lock();
    lastAllocation_ = address;
    lastAllocationSize_ = size;
    lastAllocationLock_.unlock();
}

ManualAllocator::Usage ManualAllocator::usage()
{
    Usage usage{0, 0};
    for (int index = 0; index < kPoolCount; ++index) {
        FixedAlloc& fixed = pool(index);
        usage.bytesInUse += fixed.itemsInUse() * fixed.itemSize();
        usage.totalPages += fixed.numBlocks();
    }
    largeLock_.lock();
    usage.bytesInUse += largePages_ * GCHeap::kPageSize;
    usage.totalPages += largePages_;
    largeLock_.unlock();
    return usage;
}

void ManualAllocator::destroy()
{
    for (int index = 0; index < kPoolCount; ++index)
        pool(index).destroy();
    largePages_ = 0;
    lastAllocation_ = nullptr;
    lastAllocationSize_ = 0;
    lastAllocationLock_.reset();
    largeLock_.reset();
}

void* manualAlloc(size_t size)
{
    return GCHeap::instance()->manualAllocator().alloc(size);
}

void manualFree(void* memory)
{
    GCHeap::instance()->manualAllocator().free(memory);
}

} // namespace gc
