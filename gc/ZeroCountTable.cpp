#include "gc/ZeroCountTable.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"
#include "gc/GCEventListener.h"
#include "gc/PageMap.h"
#include "gc/PrefetchTarget.h"
#include "gc/RCObject.h"
#include "gc/RegisterSpill.h"
#include "gc/TickClock.h"

namespace gc {

namespace {

constexpr uint32_t kZeroCountTablePages = 4;
constexpr uint32_t kKeepMask = RCObject::kCountMask | RCObject::kKeptBit | RCObject::kPinnedBit | RCObject::kStickyBit;

// The counted object of the collector's pages that address points into, or null.
RCObject* countedObjectAt(const GC* collector, const void* address)
{
    void* object = collector->findObjectStart(address);
    if (!object)
        return nullptr;
    GCBlockHeader* header = blockHeaderOf(object);
    if (!header->referenceCounted || header->size < sizeof(RCObject))
        return nullptr;
    return static_cast<RCObject*>(object);
}

} // namespace

ZeroCountTable::ZeroCountTable(GC* collector) : collector_(collector)
{
    GCHeap* heap = collector->heap();
    blockTable_ = static_cast<RCObject***>(heap->allocPages(kZeroCountTablePages, GCHeap::kExpand | GCHeap::kZero));
    pinnedTable_ = static_cast<RCObject***>(heap->allocPages(kZeroCountTablePages, GCHeap::kExpand | GCHeap::kZero));
}

ZeroCountTable::~ZeroCountTable()
{
    GCHeap* heap = collector_->heap();
    for (uint32_t i = 0; i < blockCount_; ++i)
        heap->freePages(blockTable_[i]);
    for (uint32_t i = 0; i < pinnedBlockCount_; ++i)
        heap->freePages(pinnedTable_[i]);
    releaseSpareBlocks();
    heap->freePages(blockTable_);
    heap->freePages(pinnedTable_);
}

RCObject** ZeroCountTable::takeBlock()
{
    if (RCObject** block = spareBlocks_) {
        spareBlocks_ = reinterpret_cast<RCObject**>(block[0]);
        block[0] = nullptr;
        return block;
    }
    return static_cast<RCObject**>(collector_->heap()->allocPages(
        1, GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kCanFail | GCHeap::kNoOOMHandling));
}

void ZeroCountTable::giveBackBlock(RCObject** block)
{
    block[0] = reinterpret_cast<RCObject*>(spareBlocks_);
    spareBlocks_ = block;
}

void ZeroCountTable::releaseSpareBlocks()
{
    while (RCObject** block = spareBlocks_) {
        spareBlocks_ = reinterpret_cast<RCObject**>(block[0]);
        collector_->heap()->freePages(block);
    }
}

bool ZeroCountTable::ensureBlockFor(uint32_t index)
{
    if ((index >> 9) < blockCount_)
        return true;
    if (!reaping_ && (blockAllowance_ == 0 || index + kEntriesPerBlock > kMaxEntries)) {
        reap(true);
        blockAllowance_ = static_cast<int32_t>(collector_->policy().blockGrowthAllowance());
        if ((count_ >> 9) < blockCount_)
            return true;
    }
    if (count_ + kEntriesPerBlock > kMaxEntries)
        return false;
    RCObject** block = takeBlock();
    if (!block)
        return false;
    blockTable_[blockCount_++] = block;
    if (blockAllowance_ > 0)
        --blockAllowance_;
    return true;
}

void ZeroCountTable::add(RCObject* object)
{
    if (!collector_->referenceCounting())
        return;
    if (sweepMode_ && collector_->sweeping() && !GC::isMarked(object))
        return;
    if (!ensureBlockFor(count_))
        return;
    uint32_t index = count_++;
    blockTable_[index >> 9][index & 511] = object;
    uint32_t keep = RCObject::kCountMask | RCObject::kKeptBit | RCObject::kStickyBit
                    | (reaping_ ? RCObject::kPinnedBit : 0);
    object->composite_ = (object->composite_ & keep) | (index << RCObject::kIndexShift) | RCObject::kInTableBit;
    syncAppendArea();
}

void ZeroCountTable::clearPinnedEntry(const RCObject* object, uint32_t index)
{
    if (index < pinnedCount_ && pinnedTable_[index >> 9][index & 511] == object)
        pinnedTable_[index >> 9][index & 511] = nullptr;
}

void ZeroCountTable::syncAppendArea()
{
    uint32_t block = count_ >> 9;
    if (reaping_ || sweepMode_ || block >= blockCount_) {
        top_ = limit_ = nullptr;
        return;
    }
    top_ = blockTable_[block] + (count_ & 511);
    limit_ = blockTable_[block] + kEntriesPerBlock;
}

void ZeroCountTable::enterSweepMode()
{
    sweepMode_ = true;
    syncAppendArea();
}

void ZeroCountTable::leaveSweepMode()
{
    sweepMode_ = false;
    syncAppendArea();
}

void ZeroCountTable::pinWord(GC* collector, uintptr_t value)
{
    RCObject* counted = countedObjectAt(collector, reinterpret_cast<void*>(value & ~uintptr_t(7)));
    if (counted && counted->compositeWord() != 0 && !(counted->composite_ & RCObject::kPinnedBit)) {
        counted->composite_ |= RCObject::kPinnedBit;
        collector->zeroCountTable().noteScanPin(counted);
    }
}

void ZeroCountTable::noteScanPin(RCObject* object)
{
    if (!scanPins_ || scanPinCount_ == kEntriesPerBlock) {
        // Without a block the pin stays until the object next enters the table outside a reap.
        RCObject** block = takeBlock();
        if (!block)
            return;
        block[0] = reinterpret_cast<RCObject*>(scanPins_);
        scanPins_ = block;
        scanPinCount_ = 1;
    }
    scanPins_[scanPinCount_++] = object;
}

// A pinned object outlives its reap. One freed by hand meanwhile is passed over: its page is no
// longer the collector's, no longer counted, or it reads as a free item.
void ZeroCountTable::clearScanPins()
{
    while (RCObject** block = scanPins_) {
        for (uint32_t i = 1; i < scanPinCount_; ++i) {
            RCObject* object = block[i];
            if (countedObjectAt(collector_, object) == object && (*markByteOf(object) & 3) != kFreeItem)
                object->composite_ &= ~RCObject::kPinnedBit;
        }
        scanPins_ = reinterpret_cast<RCObject**>(block[0]);
        scanPinCount_ = kEntriesPerBlock;
        giveBackBlock(block);
    }
    scanPinCount_ = 0;
}

// Reads raw stack words, red zones included. Almost no word of a stack lies in the collector's
// range, so words are tested four at a time with one unsigned compare each (the range bounds are
// page addresses: a tagged word lies in it exactly when its untagged value does).
__attribute__((no_sanitize_address)) void ZeroCountTable::pinRange(GC* collector, const void* start,
                                                                   const void* end, void*)
{
    const uintptr_t* word = reinterpret_cast<const uintptr_t*>((reinterpret_cast<uintptr_t>(start) + 7) & ~uintptr_t(7));
    const uintptr_t* last = static_cast<const uintptr_t*>(end);
    const uintptr_t lowest = collector->pageMap().lowest();
    if (collector->pageMap().highest() <= lowest)
        return;
    const uintptr_t span = collector->pageMap().highest() - lowest;
    auto inRange = [&](uintptr_t value) { return value - lowest < span; };
    for (; last - word >= 4; word += 4) {
        if (!(inRange(word[0]) | inRange(word[1]) | inRange(word[2]) | inRange(word[3])))
            continue;
        for (int i = 0; i < 4; ++i) {
            if (inRange(word[i]))
                pinWord(collector, word[i]);
        }
    }
    for (; word < last; ++word) {
        if (inRange(*word))
            pinWord(collector, *word);
    }
}

void* ZeroCountTable::pinStackThunk(void* stackAddress, void* argument, RegisterSpill&)
{
    pinRange(static_cast<GC*>(argument), stackAddress, GC::callingThreadStackBase(), nullptr);
    return nullptr;
}

void ZeroCountTable::pinStackReferences(bool scanStack)
{
    if (scanStack)
        callWithSpilledRegisters(&pinStackThunk, collector_);
    collector_->forEachStackMemoryRoot(&ZeroCountTable::pinRange, nullptr);
}

bool ZeroCountTable::lowerDelayedCounts()
{
    bool lowered = false;
    for (RCObject*& object : drops_.objects) {
        if (RCObject* due = object) {
            object = nullptr;
            due->decrementRef();
            lowered = true;
        }
    }
    return lowered;
}

void ZeroCountTable::reapEntries(uint32_t& objects, uint64_t& bytes)
{
    constexpr uint32_t kReapAhead = 6;
    pinnedBlockCount_ = 0;
    pinnedCount_ = 0;
    // A destructor may reap another collector's table on this thread: its drops end with it.
    DelayedDrops* outer = delayedDrops_;
    delayedDrops_ = &drops_;
    // Kept in registers across the destructors' calls, which may not see the caller's counters.
    uint32_t reapedObjects = 0;
    uint64_t reapedBytes = 0;
    // The last delayed counts may make more objects die.
    while (count_ > 0 || lowerDelayedCounts()) {
        if (count_ == 0)
            continue;
        uint32_t index = --count_;
        RCObject** block = blockTable_[index >> 9];
        // The entries are objects last touched long ago: a few entries ahead, the lines their counts
        // and destructors read are fetched.
        if ((index & 511) >= kReapAhead) {
            const char* ahead = prefetchTarget(block[(index & 511) - kReapAhead]);
            __builtin_prefetch(ahead, 1);
            __builtin_prefetch(ahead + 64, 1);
            __builtin_prefetch(ahead + 128, 1);
        }
        RCObject* object = block[index & 511];
        block[index & 511] = nullptr;
        if ((index & 511) == 0) {
            blockTable_[--blockCount_] = nullptr;
            giveBackBlock(block);
        }
        if (!object)
            continue;
        if ((object->composite_ & RCObject::kCountMask) != 1) {
            object->composite_ &= kKeepMask & ~RCObject::kPinnedBit;
            continue;
        }
        if (object->composite_ & RCObject::kPinnedBit) {
            uint32_t pinnedIndex = pinnedCount_;
            if ((pinnedIndex >> 9) >= pinnedBlockCount_) {
                RCObject** fresh = takeBlock();
                if (!fresh) {
                    object->composite_ &= kKeepMask & ~RCObject::kPinnedBit;
                    continue;
                }
                pinnedTable_[pinnedBlockCount_++] = fresh;
            }
            pinnedTable_[pinnedIndex >> 9][pinnedIndex & 511] = object;
            ++pinnedCount_;
            object->composite_ = (object->composite_ & (RCObject::kCountMask | RCObject::kKeptBit | RCObject::kStickyBit))
                                 | (pinnedIndex << RCObject::kIndexShift) | RCObject::kInTableBit;
            continue;
        }
        object->composite_ &= kKeepMask;
        if (collector_->reapedObjectListeners()) {
            for (GCEventListener* listener = collector_->firstListener(); listener; listener = listener->next()) {
                if (listener->seesReapedObjects())
                    listener->prereapObject(object);
            }
        }
        ++reapedObjects;
        reapedBytes += blockHeaderOf(object)->size;
        object->~RCObject();
        collector_->free(object);
    }
    delayedDrops_ = outer;
    objects += reapedObjects;
    bytes += reapedBytes;
    for (uint32_t i = 0; i < pinnedBlockCount_; ++i) {
        blockTable_[i] = pinnedTable_[i];
        pinnedTable_[i] = nullptr;
    }
    blockCount_ = pinnedBlockCount_;
    count_ = pinnedCount_;
    pinnedBlockCount_ = 0;
    pinnedCount_ = 0;
}

void ZeroCountTable::reap(bool scanStack)
{
    if (collector_->sweeping() || reaping_ || count_ == 0)
        return;
    reaping_ = true;
    syncAppendArea();
    TelemetrySpan span(collector_->telemetry(), ".gc.Reap");
    SamplerPseudoFrame frame(collector_->sampler(), "[reap]");
    CollectionPolicy& policy = collector_->policy();
    policy.noteEvent(CollectionPolicy::kReapStart);
    uint64_t start = platformGetTicks();
    uint64_t pagesBefore = policy.pagesAllocated();

    pinStackReferences(scanStack);
    for (GCEventListener* listener = collector_->firstListener(); listener; listener = listener->next())
        listener->prereap();
    uint32_t objects = 0;
    uint64_t bytes = 0;
    reapEntries(objects, bytes);
    clearScanPins();
    for (GCEventListener* listener = collector_->firstListener(); listener; listener = listener->next())
        listener->postreap();

    if (collector_->heap()->settings().memStats && objects > 0) {
        uint64_t pagesAfter = policy.pagesAllocated();
        uint64_t pages = pagesBefore > pagesAfter ? pagesBefore - pagesAfter : 0;
        double millis = static_cast<double>(platformGetTicks() - start) * 1000.0 / static_cast<double>(platformTicksPerSecond());
        collector_->logStatistics("[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n",
                                  objects, static_cast<unsigned>(bytes / 1024), static_cast<unsigned>(pages),
                                  static_cast<unsigned>(pages * 4), millis, collector_->secondsSinceCreation());
    }
    reaping_ = false;
    syncAppendArea();
    policy.noteEvent(CollectionPolicy::kReapEnd);
    frame.takeDueSamples();
}

void ZeroCountTable::resetAfterAbort()
{
    sweepMode_ = false;
    if (delayedDrops_ == &drops_)
        delayedDrops_ = nullptr;
    drops_ = DelayedDrops();
    for (uint32_t i = 0; i < pinnedBlockCount_; ++i) {
        giveBackBlock(pinnedTable_[i]);
        pinnedTable_[i] = nullptr;
    }
    pinnedBlockCount_ = 0;
    pinnedCount_ = 0;
    clearScanPins();
    reaping_ = false;
    syncAppendArea();
}

} // namespace gc
