#include "gc/FixedAlloc.h"

#include "gc/GCHeap.h"

#include <cstdlib>
#include <cstring>

namespace gc {

FixedAlloc::FixedAlloc(GCHeap* heap, uint32_t itemSize, bool locked)
    : heap_(heap), itemsPerBlock_(itemSize ? uint32_t(FixedBlock::kItemBytes / itemSize) : 0), itemSize_(itemSize),
      locked_(locked)
{
}

FixedAlloc::~FixedAlloc()
{
    destroy();
}

void FixedAlloc::destroy()
{
    lock();
    FixedBlock* block = firstBlock_;
    firstBlock_ = lastBlock_ = firstFree_ = nullptr;
    numBlocks_ = 0;
    unlock();
    while (block) {
        FixedBlock* next = block->next;
        heap_->freePages(block);
        block = next;
    }
}

bool FixedAlloc::createChunk(bool canFail)
{
    // The pool lock is not held across the page request: the page heap may call listeners.
    unlock();
    void* page = heap_->allocPages(1, GCHeap::kExpand | (canFail ? uint32_t(GCHeap::kCanFail) : 0u));
    lock();
    if (!page)
        return false;
    ++numBlocks_;
    FixedBlock* block = static_cast<FixedBlock*>(page);
    block->freeList = nullptr;
    block->nextFreshItem = block->firstItem();
    block->count = 0;
    block->size = uint16_t(itemSize_);
    block->pool = this;
    block->next = nullptr;
    block->prev = lastBlock_;
    if (lastBlock_)
        lastBlock_->next = block;
    else
        firstBlock_ = block;
    lastBlock_ = block;
    block->prevFree = nullptr;
    block->nextFree = firstFree_;
    if (firstFree_)
        firstFree_->prevFree = block;
    firstFree_ = block;
    return true;
}

void* FixedAlloc::allocLocked(uint32_t flags)
{
    if (!firstFree_)
        createChunk(flags & kCanFail);
    if (!firstFree_) {
        if (flags & kCanFail)
            return nullptr;
        unlock();
        GCHeap::abortInconsistentState("Failed to abort");
    }
    FixedBlock* block = firstFree_;
    ++block->count;
    void* item;
    if (block->freeList) {
        item = block->freeList;
        block->freeList = *static_cast<void**>(item);
    } else {
        item = block->nextFreshItem;
        char* next = block->nextFreshItem + itemSize_;
        block->nextFreshItem = (next + itemSize_ <= reinterpret_cast<char*>(block) + 4096) ? next : nullptr;
    }
    if (block->count == itemsPerBlock_) {
        firstFree_ = block->nextFree;
        if (firstFree_) {
            if (firstFree_->prevFree != block)
                std::abort();
            firstFree_->prevFree = nullptr;
        }
        block->nextFree = block->prevFree = nullptr;
    }
    return item;
}

void* FixedAlloc::alloc(size_t, uint32_t flags)
{
    lock();
    void* item = allocLocked(flags);
    unlock();
    if (!item)
        return nullptr;
    if (flags & kZero)
        std::memset(item, 0, itemSize_);
    if (heap_->profilerHooksOn())
        heap_->profileAlloc(item, itemSize_);
    return item;
}

void FixedAlloc::freeLocked(void* item)
{
    FixedBlock* block = FixedBlock::of(item);
    *static_cast<void**>(item) = block->freeList;
    block->freeList = item;
    if (block->count == itemsPerBlock_) {
        block->prevFree = nullptr;
        block->nextFree = firstFree_;
        if (firstFree_)
            firstFree_->prevFree = block;
        firstFree_ = block;
    }
    if (--block->count == 0)
        freeChunk(block);
}

void FixedAlloc::freeChunk(FixedBlock* block)
{
    if ((block->nextFree && block->nextFree->prevFree != block)
        || (block->prevFree ? block->prevFree->nextFree != block : firstFree_ != block))
        std::abort();
    if (block->prevFree)
        block->prevFree->nextFree = block->nextFree;
    else
        firstFree_ = block->nextFree;
    if (block->nextFree)
        block->nextFree->prevFree = block->prevFree;
    if (block->prev)
        block->prev->next = block->next;
    else
        firstBlock_ = block->next;
    if (block->next)
        block->next->prev = block->prev;
    else
        lastBlock_ = block->prev;
    --numBlocks_;
    unlock();
    heap_->freePages(block);
    lock();
}

void FixedAlloc::free(void* item)
{
    if (heap_->profilerHooksOn())
        heap_->profileRelease(item, itemSize_);
    lock();
    freeLocked(item);
    unlock();
}

void FixedAlloc::freeItem(void* item)
{
    FixedBlock::of(item)->pool->free(item);
}

bool FixedAlloc::findItem(const void* address, void*& itemStart)
{
    const char* byte = static_cast<const char*>(address);
    bool found = false;
    lock();
    for (FixedBlock* block = firstBlock_; block; block = block->next) {
        char* first = block->firstItem();
        char* end = first + uint64_t(itemsPerBlock_) * itemSize_;
        if (byte >= first && byte < end) {
            itemStart = first + uint64_t(byte - first) / itemSize_ * itemSize_;
            found = true;
            break;
        }
    }
    unlock();
    return found;
}

uint64_t FixedAlloc::itemsInUse()
{
    uint64_t items = 0;
    lock();
    for (FixedBlock* block = firstBlock_; block; block = block->next)
        items += block->count;
    unlock();
    return items;
}

} // namespace gc
