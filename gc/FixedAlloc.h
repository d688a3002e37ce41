#pragma once

#include "gc/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace gc {

class FixedAlloc;
class GCHeap;

// One 4096-byte page of a pool: this 64-byte header, then the items.
struct FixedBlock
{
    static constexpr size_t kHeaderBytes = 64;
    static constexpr size_t kItemBytes = 4096 - kHeaderBytes;

    // The block of any item: its address with the low 12 bits cleared.
    static FixedBlock* of(const void* item)
    {
        return reinterpret_cast<FixedBlock*>(reinterpret_cast<uintptr_t>(item) & ~uintptr_t(4095));
    }
    char* firstItem() { return reinterpret_cast<char*>(this) + kHeaderBytes; }

    void* freeList;
    char* nextFreshItem;
    FixedBlock* next;
    FixedBlock* prev;
    uint16_t count;
    uint16_t size;
    FixedBlock* nextFree;
    FixedBlock* prevFree;
    FixedAlloc* pool;
};

// A pool of equal-size items carved from single pages of the page heap.
class FixedAlloc
{
public:
    enum Flags : uint32_t {
        kZero = 1,
        kCanFail = 2,
    };

    FixedAlloc(GCHeap* heap, uint32_t itemSize, bool locked = false);
    // Returns every block to the page heap.
    ~FixedAlloc();
    FixedAlloc(const FixedAlloc&) = delete;
    FixedAlloc& operator=(const FixedAlloc&) = delete;

    // The request size is not used for the choice of item. Null only with kCanFail.
    void* alloc(size_t requestSize, uint32_t flags = 0);
    void free(void* item);
    // Frees an item into the pool named in its block header.
    static void freeItem(void* item);

    // Returns every block to the page heap; the pool stays usable.
    void destroy();

    // The start of the item containing the address when one of this pool's blocks holds it.
    bool findItem(const void* address, void*& itemStart);

    uint32_t itemSize() const { return itemSize_; }
    uint32_t itemsPerBlock() const { return itemsPerBlock_; }
    uint64_t numBlocks() const { return numBlocks_; }
    // Items in use over all blocks.
    uint64_t itemsInUse();
    // The first block offered to the next allocation (null when every block is full).
    FixedBlock* firstFreeBlock() const { return firstFree_; }

private:
    void* allocLocked(uint32_t flags);
    void freeLocked(void* item);
    bool createChunk(bool canFail);
    void freeChunk(FixedBlock* block);
    void lock() { if (locked_) lock_.lock(); }
    void unlock() { if (locked_) lock_.unlock(); }

    GCHeap* heap_;
    uint32_t itemsPerBlock_;
    uint32_t itemSize_;
    FixedBlock* firstBlock_ = nullptr;
    FixedBlock* lastBlock_ = nullptr;
    FixedBlock* firstFree_ = nullptr;
    uint64_t numBlocks_ = 0;
    bool locked_;
    SpinLock lock_;
};

} // namespace gc
