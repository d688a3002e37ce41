#pragma once

#include "gc/PrefetchTarget.h"
#include "gc/SizeClassBlock.h"

#include <cstdint>

namespace gc {

class GC;

// Allocates objects of one size class and kind from single-page blocks, with a quick list of
// freed items whose length is bounded by a collector-wide budget.
class SizeClassAllocator final
{
public:
    SizeClassAllocator(GC* collector, uint32_t itemSize, int classIndex, bool containsPointers,
                       bool referenceCounted, bool finalized, bool finalizedLazily = false);
    virtual ~SizeClassAllocator();

    // Charges the collector's allocation budget; may run collector work.
    void* alloc(int flags);
    virtual void free(void* item);

    // The common allocation, inlined into GC::alloc: an item from the quick list, or null when
    // the list is empty (the budget is the caller's).
    void* popQuickListItem(int flags)
    {
        void* item = quickList_;
        if (!item)
            return nullptr;
        quickList_ = *static_cast<void**>(item);
        prefetchNextItem();
        *static_cast<void**>(item) = nullptr;
        *markByteOf(item) = static_cast<uint8_t>(flags & (kFinalizeBit | kExactBit));
        ++quickQuota_;
        allocatedBytes_ += itemSize_;
        return item;
    }

    // The common free, inlined into GC::free outside the sweep: an allocated item that marking
    // has not reached, of a block that neither waits to be counted or swept nor holds weakly
    // referenced items, goes onto the quick list while the list has quota left. False leaves the
    // item to free().
    bool pushQuickListItem(void* item, bool sweepEpoch)
    {
        auto* block = reinterpret_cast<SizeClassBlock*>(reinterpret_cast<uintptr_t>(item) & ~(kGCPageSize - 1));
        uint8_t* mark = markByteOf(item);
        if ((*mark & (3 | kWeakRefBit)) != 0 || quickQuota_ <= 1
            || (block->flags & (SizeClassBlock::kInNeedSweep | SizeClassBlock::kHasWeakRef)) != 0
            || (deferredFirst_ && block->epoch == sweepEpoch))
            return false;
        *mark = kFreeItem;
        allocatedBytes_ -= itemSize_;
        if (!referenceCounted_)
            clearPastLink(item, itemSize_);
        else if (carriesSkipHints())
            noteSkip(item);
        *static_cast<void**>(item) = quickList_;
        quickList_ = item;
        --quickQuota_;
        return true;
    }

    void flushQuickList();
    void sweepBlock(SizeClassBlock* block);
    void sweepAll();
    // Counts one block the finalization pass left for later or sweeps one need-sweep block;
    // false when none is left.
    bool sweepNextBlock();
    // The pass at the end of marking. With checkedAhead, blocks that checkAhead found with
    // nothing dead, and that nothing has taken items from or freed items to since, are passed
    // over unread.
    void endMarkPass(bool checkedAhead);
    void unmarkAll();
    // Only these allocators run destructors inside the collector's pause.
    bool finalizesInPause() const { return finalized_ && !finalizedLazily_; }
    // Reads blocks for dead items ahead of the pause, in slices: the first call of a collection
    // starts over, a resumed one goes on where the last stopped. Between the calls marks may only
    // grow. True when every block has been read.
    bool checkAhead(bool resume, uint64_t deadline);
    // Counts (and, finalized lazily, finalizes) one block the pause left for later; false when
    // none is left.
    bool passNextDeferredBlock();
    bool hasPendingBlocks() const { return deferredFirst_ != nullptr; }
    // A dead item that no sweep has reclaimed yet.
    bool awaitsSweep(const void* item) const;

    // Index of the item holding byte x of the item area, by multiply and shift.
    uint32_t itemIndex(uint32_t offsetInItemArea) const
    {
        return (offsetInItemArea * multiplier_) >> shift_;
    }

    uint32_t itemSize() const { return itemSize_; }
    uint32_t itemsPerBlock() const { return itemsPerBlock_; }
    int bitsShift() const { return bitsShift_; }
    int bitsLength() const { return bitsLength_; }
    bool bitsInline() const { return bitsInline_; }
    bool containsPointers() const { return containsPointers_; }
    bool referenceCounted() const { return referenceCounted_; }
    bool finalized() const { return finalized_; }
    bool finalizedLazily() const { return finalizedLazily_; }
    uint64_t allocatedBytes() const { return allocatedBytes_; }
    SizeClassBlock* firstBlock() const { return firstBlock_; }
    bool swept() const { return swept_; }
    void setSwept(bool swept) { swept_ = swept; }
    bool hasNeedSweepBlocks() const { return needSweepBlocks_ != nullptr || deferredFirst_ != nullptr; }

    // Bytes of live items (dead items awaiting the lazy sweep excluded), and
    // blocks × items per block × size.
    uint64_t bytesInUse() const;
    uint64_t capacityBytes() const;
    uint32_t blockCount() const { return blockCount_; }
    // Block i of the dense array, 0 <= i < blockCount(), in no particular order.
    SizeClassBlock* block(uint32_t i) const { return blocks_[i]; }

private:
    // A flush walks the quick list long after its items were freed, one miss after another. A
    // counted item is never read while free past its count word, so its third word names the item
    // pushed kSkipDistance pushes before it: the walk fetches that one ahead. The hint goes stale
    // when items are taken in between, and garbage in an item that reached the list another way
    // is only a wasted fetch.
    static constexpr uint32_t kSkipDistance = 16;
    bool carriesSkipHints() const { return referenceCounted_ && itemSize_ >= 3 * sizeof(void*); }
    void noteSkip(void* item)
    {
        void*& earlier = recentPushes_[pushes_++ % kSkipDistance];
        static_cast<void**>(item)[2] = earlier;
        earlier = item;
    }

    // The next item's link is read by the next allocation and its memory cleared by its caller.
    // Freed items are rarely still in the cache: the lines of the next item (the four that its
    // first 192 bytes span at most) are fetched now, so the wait overlaps this allocation's work.
    // The offsets are the allocator's own, so that no branch depends on the size.
    void prefetchNextItem() const
    {
        const char* next = prefetchTarget(quickList_);
        __builtin_prefetch(next, 1);
        __builtin_prefetch(next + fetchOffsets_[0], 1);
        __builtin_prefetch(next + fetchOffsets_[1], 1);
        __builtin_prefetch(next + fetchOffsets_[2], 1);
    }

    // Clears a dead item of an uncounted class for a free list: all but the first word, which the
    // list's link takes and an allocation clears.
    static void clearPastLink(void* item, uint32_t size)
    {
        if (size > sizeof(void*))
            __builtin_memset(static_cast<char*>(item) + sizeof(void*), 0, size - sizeof(void*));
    }

    struct MarkCounts
    {
        uint32_t allocated;
        uint32_t marked;
    };
    MarkCounts countMarks(const SizeClassBlock* block) const;
    bool hasItemsToFinalize(const SizeClassBlock* block, bool profile) const;
    void prefetchMarks(const SizeClassBlock* block) const;
    void finalizeBlocksInPause(bool checkedAhead);
    bool passedOver(uint32_t index, bool checkedAhead) const { return checkedAhead && nothingDead_[index]; }
    uint32_t nextBlockToRead(uint32_t index, uint32_t end, bool checkedAhead) const;
    void noteItemsMoved(const SizeClassBlock* block) { nothingDead_[block->index] = 0; }
    bool addToBlockArray(SizeClassBlock* block, bool canFail);
    bool passDeferred(const SizeClassBlock* block) const;
    SizeClassBlock* nextDeferredBlock();
    void passDeferredBlock(SizeClassBlock* block);
    SizeClassBlock* findUsableBlock();
    SizeClassBlock* createBlock(int flags);
    void releaseBlock(SizeClassBlock* block);
    void clearMarksInPlace(SizeClassBlock* block);
    // Runs the destructors of the block's dead finalizable items (the finalization pass).
    void finalizeDeadItems(SizeClassBlock* block, bool profile);
    void prefetchDeadItems(const SizeClassBlock* block) const;
    void runDestructors(SizeClassBlock* block, bool profile);
    void takeQuota();
    // As popQuickListItem on a list that is not empty, with the profiler hooks told.
    void* popQuickItem(int flags);
    void returnQuickListToBlocks(bool releaseEmptied);
    void pushFreeBlock(SizeClassBlock* block);
    void removeFreeBlock(SizeClassBlock* block);
    void pushNeedSweep(SizeClassBlock* block);
    void removeNeedSweep(SizeClassBlock* block);
    void unlinkBlock(SizeClassBlock* block);
    bool blockWhollyFree(const SizeClassBlock* block) const;
    void clearItem(void* item, uint8_t markByte);

    // What the inline allocation and free read, together after the vtable pointer: one or two
    // lines of the allocator instead of four.
    void* quickList_ = nullptr;
    uint32_t itemSize_;
    int32_t quickQuota_ = 0;
    uint64_t allocatedBytes_ = 0;
    // The finalization pass leaves the blocks to be counted after the sweep, each before its
    // next use: those from deferredFirst_ to deferredLast_ whose epoch is still the collector's
    // (counting gives every block the other one).
    SizeClassBlock* deferredFirst_ = nullptr;
    uint16_t fetchOffsets_[3];
    bool referenceCounted_;
    uint32_t pushes_ = 0;

    void* recentPushes_[kSkipDistance] = {};
    SizeClassBlock* deferredLast_ = nullptr;
    SizeClassBlock* firstBlock_ = nullptr;
    SizeClassBlock* lastBlock_ = nullptr;
    // The same blocks in a dense array: a pass over all of them indexes it and fetches blocks
    // ahead of the one it works on, where following the list would wait for each block in turn.
    SizeClassBlock** blocks_ = nullptr;
    // Beside each block: 1 when checkAhead found every allocated item marked and no item has
    // been taken from the block's free list or freed since, so that it holds nothing dead now.
    // An item allocated later came from a block free list (whose block was cleared then) or
    // from the quick list, which checkAhead empties and which takes no marked item on a free.
    uint8_t* nothingDead_ = nullptr;
    uint32_t checkAheadNext_ = 0;
    uint32_t blockCount_ = 0;
    uint32_t blockCapacity_ = 0;
    SizeClassBlock* freeBlocks_ = nullptr;
    SizeClassBlock* needSweepBlocks_ = nullptr;
    int32_t quickGranted_ = 0;
    uint32_t itemsPerBlock_;
    // Bytes of the dead items that need-sweep blocks still hold.
    uint64_t pendingDeadBytes_ = 0;
    int bitsShift_;
    int bitsLength_;
    int classIndex_;
    bool bitsInline_;
    uint8_t tag_ = 0;
    uint16_t multiplier_;
    uint16_t shift_;
    bool containsPointers_;
    bool finalized_;
    bool finalizedLazily_;
    bool swept_ = false;
    GC* collector_;
};

} // namespace gc
