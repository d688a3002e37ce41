#include "gc/SizeClassAllocator.h"

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/MarkArrayPool.h"
#include "gc/PageMap.h"
#include "gc/SizeClassBlock.h"
#include "gc/TickClock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gc {

namespace {

constexpr uint32_t kItemArea = 4008;
// After a collection most blocks wait for the finalization pass, which the lazy slices do; an
// allocation passes only a few of them itself (a pass runs the block's destructors), then takes a
// fresh block, so that no allocation does a slice's work outside the slice's time bound.
constexpr uint32_t kDeferredBlocksPassedPerRefill = 32;

SizeClassBlock* blockOf(const void* item)
{
    return reinterpret_cast<SizeClassBlock*>(reinterpret_cast<uintptr_t>(item) & ~uintptr_t(4095));
}

void*& link(void* item) { return *static_cast<void**>(item); }

[[noreturn]] void corruptList() { std::abort(); }

} // namespace

SizeClassAllocator::SizeClassAllocator(GC* collector, uint32_t itemSize, int classIndex, bool containsPointers,
                                       bool referenceCounted, bool finalized, bool finalizedLazily)
    : itemSize_((itemSize + 7) & ~7u),
      referenceCounted_(referenceCounted),
      itemsPerBlock_(kItemArea / ((itemSize + 7) & ~7u)),
      classIndex_(classIndex),
      containsPointers_(containsPointers),
      finalized_(finalized),
      finalizedLazily_(finalizedLazily),
      collector_(collector)
{
    bitsShift_ = 31 - __builtin_clz(itemSize_);
    bitsLength_ = 4096 >> bitsShift_;
    bitsInline_ = containsPointers_ && static_cast<int>(kItemArea - itemsPerBlock_ * itemSize_) >= bitsLength_;
    int s = 0;
    for (int candidate = 0; candidate < 40; ++candidate) {
        if ((uint64_t(1) << candidate) / itemSize_ + 1 < 8192)
            s = candidate;
    }
    shift_ = static_cast<uint16_t>(s);
    multiplier_ = static_cast<uint16_t>((uint64_t(1) << s) / itemSize_ + 1);
    uint32_t fetched = itemSize_ < 192 ? itemSize_ : 192;
    fetchOffsets_[0] = static_cast<uint16_t>(std::min(64u, fetched - 1));
    fetchOffsets_[1] = static_cast<uint16_t>(std::min(128u, fetched - 1));
    fetchOffsets_[2] = static_cast<uint16_t>(fetched - 1);
}

SizeClassAllocator::~SizeClassAllocator()
{
    while (firstBlock_) {
        SizeClassBlock* block = firstBlock_;
        unlinkBlock(block);
        if (!bitsInline_)
            collector_->markArrayPool().giveBack(classIndex_, block->bits, bitsLength_);
        collector_->returnPages(block, 1);
    }
    GCHeap::systemFree(blocks_);
    GCHeap::systemFree(nothingDead_);
}

void SizeClassAllocator::pushFreeBlock(SizeClassBlock* block)
{
    block->prevFree = nullptr;
    block->nextFree = freeBlocks_;
    if (freeBlocks_)
        freeBlocks_->prevFree = block;
    freeBlocks_ = block;
}

void SizeClassAllocator::removeFreeBlock(SizeClassBlock* block)
{
    if (block->prevFree) {
        if (block->prevFree->nextFree != block)
            corruptList();
        block->prevFree->nextFree = block->nextFree;
    } else if (freeBlocks_ == block) {
        freeBlocks_ = block->nextFree;
    } else {
        return;
    }
    if (block->nextFree)
        block->nextFree->prevFree = block->prevFree;
    block->prevFree = block->nextFree = nullptr;
}

void SizeClassAllocator::pushNeedSweep(SizeClassBlock* block)
{
    block->flags |= SizeClassBlock::kInNeedSweep;
    block->prevFree = nullptr;
    block->nextFree = needSweepBlocks_;
    if (needSweepBlocks_)
        needSweepBlocks_->prevFree = block;
    needSweepBlocks_ = block;
}

void SizeClassAllocator::removeNeedSweep(SizeClassBlock* block)
{
    if (block->prevFree) {
        if (block->prevFree->nextFree != block)
            corruptList();
        block->prevFree->nextFree = block->nextFree;
    } else {
        if (needSweepBlocks_ != block)
            corruptList();
        needSweepBlocks_ = block->nextFree;
    }
    if (block->nextFree)
        block->nextFree->prevFree = block->prevFree;
    block->prevFree = block->nextFree = nullptr;
    block->flags &= static_cast<uint8_t>(~SizeClassBlock::kInNeedSweep);
}

bool SizeClassAllocator::addToBlockArray(SizeClassBlock* block, bool canFail)
{
    if (blockCount_ == blockCapacity_) {
        uint32_t capacity = blockCapacity_ ? blockCapacity_ * 2 : 16;
        uint32_t mayFail = canFail ? uint32_t(GCHeap::kSystemMayFail) : 0u;
        void* grown = GCHeap::systemRealloc(blocks_, capacity * sizeof(SizeClassBlock*), mayFail);
        if (!grown)
            return false;
        blocks_ = static_cast<SizeClassBlock**>(grown);
        grown = GCHeap::systemRealloc(nothingDead_, capacity, mayFail);
        if (!grown)
            return false;
        nothingDead_ = static_cast<uint8_t*>(grown);
        blockCapacity_ = capacity;
    }
    block->index = blockCount_;
    nothingDead_[blockCount_] = 0;
    blocks_[blockCount_++] = block;
    return true;
}

void SizeClassAllocator::unlinkBlock(SizeClassBlock* block)
{
    SizeClassBlock* moved = blocks_[--blockCount_];
    blocks_[block->index] = moved;
    nothingDead_[block->index] = nothingDead_[blockCount_];
    moved->index = block->index;
    if (block == deferredFirst_)
        deferredFirst_ = block == deferredLast_ ? nullptr : block->nextBlock();
    if (block == deferredLast_)
        deferredLast_ = deferredFirst_ ? block->prev : nullptr;
    if (block->flags & SizeClassBlock::kInNeedSweep)
        removeNeedSweep(block);
    else
        removeFreeBlock(block);
    if (block->prev)
        block->prev->next = block->next;
    else
        firstBlock_ = block->nextBlock();
    if (block->next)
        block->nextBlock()->prev = block->prev;
    else
        lastBlock_ = block->prev;
    block->next = nullptr;
    block->prev = nullptr;
}

SizeClassBlock* SizeClassAllocator::createBlock(int flags)
{
    bool canFail = flags & GC::kCanFail;
    uint8_t* bits = nullptr;
    if (!bitsInline_) {
        bits = collector_->markArrayPool().take(classIndex_, bitsLength_, canFail);
        if (!bits)
            return nullptr;
    }
    // Free items of uncounted classes are kept zeroed, which is how their allocations come out
    // zeroed; counted objects are cleared by whoever makes them, so their pages need no clearing.
    auto* block = static_cast<SizeClassBlock*>(
        collector_->takePages(1, PageMap::kSmallBlock, !referenceCounted_, canFail));
    if (block && !addToBlockArray(block, canFail)) {
        collector_->returnPages(block, 1);
        block = nullptr;
    }
    if (!block) {
        if (bits)
            collector_->markArrayPool().giveBack(classIndex_, bits, bitsLength_);
        return nullptr;
    }
    block->tag = tag_;
    block->bitsShift = static_cast<uint8_t>(bitsShift_);
    block->containsPointers = containsPointers_;
    block->referenceCounted = referenceCounted_;
    block->size = itemSize_;
    block->collector = collector_;
    block->allocator = this;
    block->next = nullptr;
    block->bits = bitsInline_ ? block->inlineBits() : bits;
    block->prev = lastBlock_;
    block->flags = 0;
    bool epoch = collector_->sweepEpoch();
    block->epoch = (collector_->sweeping() && swept_) ? epoch : !epoch;
    block->firstItem = reinterpret_cast<char*>(block) + 4096 - itemsPerBlock_ * itemSize_;
    if (lastBlock_)
        lastBlock_->next = block;
    else
        firstBlock_ = block;
    lastBlock_ = block;
    pushFreeBlock(block);

    bool profile = collector_->profilerHooksOn();
    // The bytes between the items' mark bytes read as free too, so that the mark array can be
    // counted and cleared a word at a time.
    std::memset(block->bits, kFreeItem, static_cast<size_t>(bitsLength_));
    char* item = block->firstItem;
    block->freeList = item;
    for (uint32_t i = 0; i < itemsPerBlock_; ++i, item += itemSize_) {
        link(item) = i + 1 < itemsPerBlock_ ? item + itemSize_ : nullptr;
        if (profile)
            collector_->profileFree(item, itemSize_);
    }
    block->freeCount = static_cast<int16_t>(itemsPerBlock_);
    return block;
}

void SizeClassAllocator::takeQuota()
{
    collector_->requestQuickListBudget(itemsPerBlock_ * itemSize_);
    quickQuota_ += itemsPerBlock_;
    quickGranted_ += itemsPerBlock_;
}

void* SizeClassAllocator::popQuickItem(int flags)
{
    void* item = popQuickListItem(flags);
    if (collector_->profilerHooksOn())
        collector_->profileAlloc(item, itemSize_);
    return item;
}

void* SizeClassAllocator::alloc(int flags)
{
    CollectionPolicy& policy = collector_->policy();
    policy.remaining -= static_cast<int32_t>(itemSize_);
    if (policy.remaining < 0)
        collector_->collectionWork();

    if (quickList_)
        return popQuickItem(flags);

    SizeClassBlock* block;
    for (;;) {
        block = findUsableBlock();
        if (!block) {
            block = createBlock(flags);
            if (!block)
                return nullptr;
        }
        if (quickQuota_ >= block->freeCount)
            break;
        // Getting quota may flush this allocator too and release the (wholly free) block.
        takeQuota();
    }
    quickQuota_ -= block->freeCount;
    block->freeCount = 0;
    removeFreeBlock(block);
    noteItemsMoved(block);
    quickList_ = block->freeList;
    block->freeList = nullptr;

    void* item = popQuickItem(flags);
    if (collector_->sweeping() || collector_->greedy()) {
        if (collector_->sweeping() && block->epoch != collector_->sweepEpoch())
            *markByteOf(item) |= kMarked;
        returnQuickListToBlocks(false);
    }
    return item;
}

// A block with free items that no pass or sweep still has to reach, making one where counting a
// few waiting blocks or sweeping one that needs it does: a fresh block is taken only when neither
// gives room, and the pass done here stays a few blocks long.
SizeClassBlock* SizeClassAllocator::findUsableBlock()
{
    uint32_t passed = 0;
    for (;;) {
        while (passed < kDeferredBlocksPassedPerRefill && freeBlocks_ && passDeferred(freeBlocks_)) {
            passDeferredBlock(freeBlocks_);
            ++passed;
        }
        if (freeBlocks_ && !passDeferred(freeBlocks_))
            return freeBlocks_;
        // Until the lazy destructors have run, no dead memory is reused.
        if (collector_->sweeping() || collector_->lazyFinalizationPending())
            return nullptr;
        if (needSweepBlocks_) {
            sweepBlock(needSweepBlocks_);
            continue;
        }
        // Full blocks are on no free list: their dead items come to light only when counted.
        if (passed >= kDeferredBlocksPassedPerRefill || !passNextDeferredBlock())
            return nullptr;
        ++passed;
    }
}

void SizeClassAllocator::returnQuickListToBlocks(bool releaseEmptied)
{
    bool skips = carriesSkipHints();
    while (quickList_) {
        void* item = quickList_;
        quickList_ = link(item);
        if (skips)
            __builtin_prefetch(static_cast<void**>(item)[2], 1);
        SizeClassBlock* block = blockOf(item);
        link(item) = block->freeList;
        block->freeList = item;
        ++quickQuota_;
        if (block->flags & SizeClassBlock::kInNeedSweep) {
            ++block->freeCount;
            continue;
        }
        if (block->freeCount++ == 0)
            pushFreeBlock(block);
        // Every item of the block is back on its own list, so none is left on the quick list.
        if (releaseEmptied && blockWhollyFree(block))
            releaseBlock(block);
    }
}

bool SizeClassAllocator::blockWhollyFree(const SizeClassBlock* block) const
{
    return static_cast<uint32_t>(block->freeCount) == itemsPerBlock_;
}

void SizeClassAllocator::flushQuickList()
{
    returnQuickListToBlocks(true);
    if (quickGranted_ > static_cast<int32_t>(itemsPerBlock_)) {
        collector_->returnQuickListBudget((quickGranted_ - itemsPerBlock_) * itemSize_);
        quickGranted_ = static_cast<int32_t>(itemsPerBlock_);
    }
    quickQuota_ = quickGranted_;
}

void SizeClassAllocator::releaseBlock(SizeClassBlock* block)
{
    unlinkBlock(block);
    if (!bitsInline_)
        collector_->markArrayPool().giveBack(classIndex_, block->bits, bitsLength_);
    collector_->returnPages(block, 1);
}

void SizeClassAllocator::clearItem(void* item, uint8_t markByte)
{
    if (markByte & (kFinalizeBit | kExactBit))
        std::memset(static_cast<char*>(item) + 8, 0, itemSize_ - 8);
    else
        std::memset(static_cast<char*>(item) + 1, 0, itemSize_ - 1);
}

void SizeClassAllocator::free(void* item)
{
    SizeClassBlock* block = blockOf(item);
    uint8_t* mark = markByteOf(item);
    if ((*mark & 3) == kFreeItem)
        return;
    noteItemsMoved(block);
    // A dead item whose block still waits for its lazy finalization is left to it, as the
    // finalization pass leaves the items that destructors free.
    bool awaitingFinalization = finalizedLazily_ && (*mark & 3) == 0 && passDeferred(block);
    if ((collector_->marking() && (collector_->sweeping() || (*mark & 3) == kQueued)) || awaitingFinalization) {
        clearItem(item, *mark);
        *mark &= static_cast<uint8_t>(~kFinalizeBit);
        if (*mark & kWeakRefBit)
            collector_->dropWeakRef(item);
        return;
    }
    if (passDeferred(block))
        passDeferredBlock(block);
    if (collector_->profilerHooksOn())
        collector_->profileRelease(item, itemSize_);
    if (*mark & kWeakRefBit)
        collector_->dropWeakRef(item);
    // A dead item of a block waiting for the sweep was counted as dead with its block.
    if ((*mark & 3) == 0 && (block->flags & SizeClassBlock::kInNeedSweep))
        pendingDeadBytes_ -= itemSize_ < pendingDeadBytes_ ? itemSize_ : pendingDeadBytes_;
    *mark = kFreeItem;
    allocatedBytes_ -= itemSize_;

    if (!referenceCounted_)
        clearPastLink(item, itemSize_);
    if (block->flags & SizeClassBlock::kInNeedSweep) {
        link(item) = block->freeList;
        block->freeList = item;
        ++block->freeCount;
        if (!collector_->lazyFinalizationPending())
            sweepBlock(block);
        return;
    }
    link(item) = quickList_;
    quickList_ = item;
    if (!(block->flags & SizeClassBlock::kHasWeakRef))
        collector_->policy().giveBack(itemSize_);
    if (--quickQuota_ <= 0)
        takeQuota();
}

void SizeClassAllocator::sweepBlock(SizeClassBlock* block)
{
    removeNeedSweep(block);
    bool profile = collector_->profilerHooksOn();
    uint32_t reclaimed = 0;
    char* item = block->firstItem;
    for (uint32_t i = 0; i < itemsPerBlock_; ++i, item += itemSize_) {
        uint8_t& mark = block->bits[(reinterpret_cast<uintptr_t>(item) & 4095) >> bitsShift_];
        switch (mark & 3) {
        case kMarked:
        case kQueued:
            mark &= static_cast<uint8_t>(~3);
            break;
        case 0:
            if (profile)
                collector_->profileFree(item, itemSize_);
            mark = kFreeItem;
            if (!referenceCounted_)
                clearPastLink(item, itemSize_);
            link(item) = block->freeList;
            block->freeList = item;
            ++block->freeCount;
            ++reclaimed;
            break;
        default:
            break;
        }
    }
    uint64_t reclaimedBytes = static_cast<uint64_t>(reclaimed) * itemSize_;
    allocatedBytes_ -= reclaimedBytes;
    pendingDeadBytes_ -= reclaimedBytes < pendingDeadBytes_ ? reclaimedBytes : pendingDeadBytes_;
    if (blockWhollyFree(block)) {
        releaseBlock(block);
    } else if (block->freeCount > 0) {
        removeFreeBlock(block);
        pushFreeBlock(block);
    }
}

void SizeClassAllocator::sweepAll()
{
    while (sweepNextBlock()) {
    }
}

bool SizeClassAllocator::sweepNextBlock()
{
    if (passNextDeferredBlock())
        return true;
    if (!needSweepBlocks_)
        return false;
    sweepBlock(needSweepBlocks_);
    return true;
}

bool SizeClassAllocator::passNextDeferredBlock()
{
    // One block per call, counted or passed over, so that a caller checking its clock between
    // calls is never held up by a long run of blocks counted already.
    SizeClassBlock* block = nextDeferredBlock();
    if (!block)
        return false;
    if (block->epoch == collector_->sweepEpoch())
        passDeferredBlock(block);
    return true;
}

bool SizeClassAllocator::awaitsSweep(const void* item) const
{
    const SizeClassBlock* block = blockOf(item);
    return (*markByteOf(item) & 3) == 0 && ((block->flags & SizeClassBlock::kInNeedSweep) || passDeferred(block));
}

// Only between sweeps: while one runs, a block made after this allocator's pass carries the
// epoch that marks the uncounted ones afterwards.
bool SizeClassAllocator::passDeferred(const SizeClassBlock* block) const
{
    return deferredFirst_ && !collector_->sweeping() && block->epoch == collector_->sweepEpoch();
}

SizeClassBlock* SizeClassAllocator::nextDeferredBlock()
{
    SizeClassBlock* block = deferredFirst_;
    if (!block)
        return nullptr;
    deferredFirst_ = block == deferredLast_ ? nullptr : block->nextBlock();
    if (!deferredFirst_)
        deferredLast_ = nullptr;
    return block;
}

// What the finalization pass leaves until after the pause: a block with dead items waits for the
// lazy sweep (which releases it when none of its items lives), with their destructors run first
// where they are finalized lazily; the marks of a block without any are cleared.
void SizeClassAllocator::passDeferredBlock(SizeClassBlock* block)
{
    MarkCounts counts = countMarks(block);
    block->epoch = !collector_->sweepEpoch();
    if (counts.marked == counts.allocated) {
        clearMarksInPlace(block);
        return;
    }
    removeFreeBlock(block);
    pushNeedSweep(block);
    if (finalizedLazily_) {
        // Waiting for the sweep already, the block gives none of its items to what the
        // destructors allocate, and keeps what they free.
        collector_->enterLazyFinalizers();
        finalizeDeadItems(block, collector_->profilerHooksOn());
        collector_->leaveLazyFinalizers();
        counts = countMarks(block);
    }
    uint64_t deadBytes = static_cast<uint64_t>(counts.allocated - counts.marked) * itemSize_;
    pendingDeadBytes_ += deadBytes;
    collector_->noteDeadBytesFound(deadBytes);
}

namespace {

constexpr uint64_t kLowBitOfEachByte = 0x0101010101010101;

// Per byte of the word, bit 0 set where the byte's low two bits are kMarked or kQueued.
uint64_t markedBytes(uint64_t word) { return (word ^ (word >> 1)) & kLowBitOfEachByte; }
uint64_t freeBytes(uint64_t word) { return word & (word >> 1) & kLowBitOfEachByte; }

// The sum of the bytes of a word whose bytes are at most 64 each. Adding byte lanes this way is
// several times faster than a population count where the target has no instruction for it.
uint32_t sumOfBytes(uint64_t lanes)
{
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
    uint64_t pairs = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
    return static_cast<uint32_t>((pairs * 0x0001000100010001) >> 48);
}

} // namespace

SizeClassAllocator::MarkCounts SizeClassAllocator::countMarks(const SizeClassBlock* block) const
{
    // A mark array holds at most 512 bytes, so no byte lane of the sums passes 64.
    uint64_t freeLanes = 0;
    uint64_t markedLanes = 0;
    const uint8_t* bits = block->bits;
    int i = 0;
    for (; i + 8 <= bitsLength_; i += 8) {
        uint64_t word;
        std::memcpy(&word, bits + i, sizeof word);
        freeLanes += freeBytes(word);
        markedLanes += markedBytes(word);
    }
    uint32_t free = sumOfBytes(freeLanes);
    uint32_t marked = sumOfBytes(markedLanes);
    for (; i < bitsLength_; ++i) {
        free += (bits[i] & 3) == kFreeItem;
        marked += (bits[i] & 3) == kMarked || (bits[i] & 3) == kQueued;
    }
    return {static_cast<uint32_t>(bitsLength_) - free, marked};
}

void SizeClassAllocator::clearMarksInPlace(SizeClassBlock* block)
{
    uint8_t* bits = block->bits;
    int i = 0;
    for (; i + 8 <= bitsLength_; i += 8) {
        uint64_t word;
        std::memcpy(&word, bits + i, sizeof word);
        word &= ~(markedBytes(word) * 3);
        std::memcpy(bits + i, &word, sizeof word);
    }
    for (; i < bitsLength_; ++i) {
        if ((bits[i] & 3) != kFreeItem)
            bits[i] &= static_cast<uint8_t>(~3);
    }
}

void SizeClassAllocator::endMarkPass(bool checkedAhead)
{
    swept_ = true;
    SizeClassBlock* const lastOfPass = lastBlock_;
    // Only destructors that must run inside the collector's pause run here. Counting the blocks,
    // clearing their marks and releasing the wholly dead ones waits until they are next needed
    // or a lazy slice reaches them; the blocks keep their marks (and the old epoch) until then.
    if (finalized_ && !finalizedLazily_)
        finalizeBlocksInPause(checkedAhead);
    deferredFirst_ = lastOfPass ? firstBlock_ : nullptr;
    deferredLast_ = lastOfPass;
}

bool SizeClassAllocator::checkAhead(bool resume, uint64_t deadline)
{
    constexpr uint32_t kBlocksPerClockCheck = 16;
    constexpr uint32_t kBlocksAhead = 8;
    // Quick-list items freed since the last call may be of blocks not read yet, which would then
    // read as holding nothing dead while an item of theirs can still be handed out unnoticed.
    flushQuickList();
    if (!resume) {
        if (blockCount_)
            std::memset(nothingDead_, 0, blockCount_);
        checkAheadNext_ = 0;
    }
    for (uint32_t i = checkAheadNext_; i < blockCount_ && i < checkAheadNext_ + kBlocksAhead; ++i)
        prefetchMarks(blocks_[i]);
    while (checkAheadNext_ < blockCount_) {
        uint32_t i = checkAheadNext_++;
        if (i + kBlocksAhead < blockCount_)
            prefetchMarks(blocks_[i + kBlocksAhead]);
        nothingDead_[i] = !hasItemsToFinalize(blocks_[i], true);
        if (checkAheadNext_ % kBlocksPerClockCheck == 0 && platformWorkTicks() >= deadline)
            return checkAheadNext_ >= blockCount_;
    }
    return true;
}

uint32_t SizeClassAllocator::nextBlockToRead(uint32_t index, uint32_t end, bool checkedAhead) const
{
    while (index < end && passedOver(index, checkedAhead))
        ++index;
    return index;
}

// The pause's share of the finalization pass: it runs the destructors of the dead items of every
// block that existed when it began.
void SizeClassAllocator::finalizeBlocksInPause(bool checkedAhead)
{
    // Destructors may allocate in this very class. A block they make is appended to the array
    // (and the list) and carries the current epoch, so its items are not marked: the pass must
    // not reach it, or it would finalize rooted objects. No block leaves the array meanwhile,
    // since frees during the sweep leave their items in place and the quick lists stay empty.
    const uint32_t blocksOfPass = blockCount_;
    // Blocks are pages apart, each header and mark array a likely cache and TLB miss: fetching
    // them this many blocks ahead overlaps the misses instead of waiting for each in turn.
    constexpr uint32_t kBlocksAhead = 8;
    bool profile = collector_->profilerHooksOn();
    uint32_t ahead = nextBlockToRead(0, blocksOfPass, checkedAhead);
    for (uint32_t n = 0; n < kBlocksAhead && ahead < blocksOfPass; ++n) {
        prefetchMarks(blocks_[ahead]);
        ahead = nextBlockToRead(ahead + 1, blocksOfPass, checkedAhead);
    }
    // The dead items of one block are fetched while the destructors of the one before run.
    SizeClassBlock* fetched = nullptr;
    for (uint32_t i = nextBlockToRead(0, blocksOfPass, checkedAhead); i < blocksOfPass;
         i = nextBlockToRead(i + 1, blocksOfPass, checkedAhead)) {
        if (ahead < blocksOfPass) {
            prefetchMarks(blocks_[ahead]);
            ahead = nextBlockToRead(ahead + 1, blocksOfPass, checkedAhead);
        }
        SizeClassBlock* block = blocks_[i];
        if (block->flags & SizeClassBlock::kInNeedSweep)
            corruptList();
        if (!hasItemsToFinalize(block, profile))
            continue;
        prefetchDeadItems(block);
        if (fetched)
            runDestructors(fetched, profile);
        fetched = block;
    }
    if (fetched)
        runDestructors(fetched, profile);
}

void SizeClassAllocator::prefetchMarks(const SizeClassBlock* block) const
{
    __builtin_prefetch(block);
    if (!bitsInline_)
        return;
    const char* bits = reinterpret_cast<const char*>(block + 1);
    for (int offset = 0; offset < bitsLength_; offset += 64)
        __builtin_prefetch(bits + offset);
    __builtin_prefetch(bits + bitsLength_ - 1);
}

// Whether an item of the block died with its destructor still to run, or, for the profiler,
// died at all (it reports every dead item released).
bool SizeClassAllocator::hasItemsToFinalize(const SizeClassBlock* block, bool profile) const
{
    // The bytes between items' mark bytes read as free, so whole words can be tested.
    const uint8_t* bits = block->bits;
    uint64_t found = 0;
    int i = 0;
    for (; i + 8 <= bitsLength_; i += 8) {
        uint64_t word;
        std::memcpy(&word, bits + i, sizeof word);
        uint64_t dead = ~word & ~(word >> 1);
        found |= profile ? dead : dead & (word >> 2);
    }
    if (found & kLowBitOfEachByte)
        return true;
    for (; i < bitsLength_; ++i) {
        if ((bits[i] & 3) == 0 && (profile || (bits[i] & kFinalizeBit)))
            return true;
    }
    return false;
}

// Every dead item's first line is fetched before any destructor runs, so that the misses
// overlap instead of each call waiting for its own.
void SizeClassAllocator::prefetchDeadItems(const SizeClassBlock* block) const
{
    char* item = block->firstItem;
    for (uint32_t i = 0; i < itemsPerBlock_; ++i, item += itemSize_) {
        if ((block->bits[(reinterpret_cast<uintptr_t>(item) & 4095) >> bitsShift_] & 3) == 0)
            __builtin_prefetch(item);
    }
}

void SizeClassAllocator::finalizeDeadItems(SizeClassBlock* block, bool profile)
{
    prefetchDeadItems(block);
    runDestructors(block, profile);
}

void SizeClassAllocator::runDestructors(SizeClassBlock* block, bool profile)
{
    char* item = block->firstItem;
    for (uint32_t i = 0; i < itemsPerBlock_; ++i, item += itemSize_) {
        uint8_t& mark = block->bits[(reinterpret_cast<uintptr_t>(item) & 4095) >> bitsShift_];
        if ((mark & 3) != 0)
            continue;
        if (profile)
            collector_->profileRelease(item, itemSize_);
        if (mark & kFinalizeBit) {
            mark &= static_cast<uint8_t>(~kFinalizeBit);
            // An object whose constructor never ran has no virtual table to call through.
            if (*reinterpret_cast<void**>(item))
                reinterpret_cast<GCFinalizedObject*>(item)->~GCFinalizedObject();
        }
    }
}

void SizeClassAllocator::unmarkAll()
{
    for (uint32_t i = 0; i < blockCount_; ++i)
        clearMarksInPlace(blocks_[i]);
}

uint64_t SizeClassAllocator::bytesInUse() const { return allocatedBytes_ - pendingDeadBytes_; }

uint64_t SizeClassAllocator::capacityBytes() const
{
    return static_cast<uint64_t>(blockCount()) * itemsPerBlock_ * itemSize_;
}

} // namespace gc
