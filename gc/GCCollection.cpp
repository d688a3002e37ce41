#include "gc/GC.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GCEventListener.h"
#include "gc/GCWeakRef.h"
#include "gc/LargeObjectAllocator.h"
#include "gc/LargeObjectHeader.h"
#include "gc/MarkStack.h"
#include "gc/PointerHashTable.h"
#include "gc/SizeClassAllocator.h"
#include "gc/SizeClassBlock.h"
#include "gc/TickClock.h"
#include "gc/ZeroCountTable.h"

#include <algorithm>
#include <utility>

namespace gc {

namespace {

constexpr int kFinalizationOrder[GC::kBinSetCount] = {2, 7, 0, 1, 5, 3, 4, 6};
constexpr int kLazilyFinalizedSets[] = {7, 5, 6};
constexpr int32_t kRemainingFloor = -(1 << 30) - (1 << 29);
// Returning pages to the system costs kernel time per page (about 0.1 ms where page tables are
// virtualised): the final slice of a collection returns at most 256 KB, each lazy-sweep slice
// before the next marking 1 MB, and a full collection all of them at its end. Within a slice the
// pages go back in small steps until the slice's share of time for them is spent.
constexpr uint64_t kDecommitPagesInFinalSlice = 64;
constexpr uint64_t kDecommitPagesPerSlice = 256;
constexpr double kDecommitMillisInFinalSlice = 0.5;
constexpr double kDecommitMillisPerSlice = 1.0;

} // namespace

void GC::collect(bool scanStackFlag, bool normalEnd)
{
    if (disabled_ || markDepth_ || sweeping_ || zct_->reaping() || lazyFinalizerDepth_)
        return;
    TelemetrySpan span(telemetry_, ".gc.Collect");
    struct CollectingAll {
        bool& flag;
        bool outer;
        ~CollectingAll() { flag = outer; }
    } collectingAll {collectingAll_, std::exchange(collectingAll_, true)};
    zct_->reap(scanStackFlag);
    if (marking_) {
        completeMarking(scanStackFlag, normalEnd);
    } else {
        beginCollection(platformWorkTicks());
        if (marking_)
            completeMarking(scanStackFlag, normalEnd);
    }
    {
        TelemetrySpan sweepSpan(telemetry_, ".gc.Sweep");
        finishLazySweeps();
    }
    finishDecommit();
    policy_.setCollectionRequested(false);
}

void GC::decommitWithinSlice(uint64_t pages, double millis)
{
    // Whatever a step returned, more may be due: the next slice's pass finds out.
    decommitPending_ = heap_->decommitFreePages(pages, platformWorkTicks() + millisToTicks(millis)) != 0;
}

void GC::finishDecommit()
{
    if (!decommitPending_)
        return;
    heap_->decommitFreePages();
    decommitPending_ = false;
}

void GC::collectionWork()
{
    if (policy_.remaining < kRemainingFloor)
        policy_.remaining = kRemainingFloor;
    if (disabled_) {
        policy_.remaining = INT32_MAX;
        return;
    }
    if (markDepth_ || sweeping_ || zct_->reaping() || lazyFinalizerDepth_)
        return;
    TelemetrySpan span(telemetry_, ".gc.CollectionWork");
    if (!incremental_) {
        collect(true, true);
        return;
    }
    uint64_t sliceStart = platformWorkTicks();
    if (!marking_) {
        if (lazyFinalizationPending_)
            finalizeLazilyWithinSlice(sliceStart);
        else if (sweepLazilyWithinSlice(sliceStart))
            beginCollectionWithinSlice(sliceStart);
    } else if (policy_.finishMarkingNow()) {
        closeMarking(sliceStart);
    } else {
        runIncrement(sliceStart);
    }
}

// Marking may start only when no block waits for the last collection's lazy sweep. Those blocks
// are swept here in time-bounded slices; when the slice ends first, the program gets a small
// allocation grant before the next one.
bool GC::sweepLazilyWithinSlice(uint64_t sliceStart)
{
    constexpr uint32_t kBlocksPerClockCheck = 8;
    TelemetrySpan span(telemetry_, ".gc.Sweep");
    startSlice(sliceStart, policy_.incrementMillis());
    if (decommitPending_)
        decommitWithinSlice(kDecommitPagesPerSlice, kDecommitMillisPerSlice);
    uint32_t swept = 0;
    for (auto& set : bins_) {
        for (SizeClassAllocator* allocator : set) {
            while (allocator->sweepNextBlock()) {
                if (++swept % kBlocksPerClockCheck == 0 && platformWorkTicks() >= sliceDeadline_) {
                    endSlice();
                    policy_.grantLazySweepSlice();
                    return false;
                }
            }
        }
    }
    endSlice();
    return true;
}

// Root marking and the first increment get a slice of their own unless the lazy sweep before
// them left most of this one.
void GC::beginCollectionWithinSlice(uint64_t sliceStart)
{
    constexpr double kBeginAfterMillis = 0.2;
    if (platformWorkTicks() - sliceStart > millisToTicks(kBeginAfterMillis)) {
        policy_.grantLazySweepSlice();
        return;
    }
    beginCollection(sliceStart);
}

// The destructors of the last collection's dead objects that may run after its pause run here,
// in time-bounded slices with a small grant between them; the cycle's grant resumes afterwards.
void GC::finalizeLazilyWithinSlice(uint64_t sliceStart)
{
    TelemetrySpan span(telemetry_, ".gc.Sweep");
    startSlice(sliceStart, policy_.incrementMillis());
    bool done = runLazyFinalization(true);
    endSlice();
    if (done)
        endLazyFinalization();
    else
        policy_.deferGrant();
}

bool GC::runLazyFinalization(bool withinSlice)
{
    constexpr uint32_t kBlocksPerClockCheck = 4;
    uint32_t passed = 0;
    for (int set : kLazilyFinalizedSets) {
        for (SizeClassAllocator* allocator : bins_[set]) {
            while (allocator->passNextDeferredBlock()) {
                if (withinSlice && ++passed % kBlocksPerClockCheck == 0 && platformWorkTicks() >= sliceDeadline_)
                    return false;
            }
        }
    }
    // The clock is read after every large object: its destructor alone may free a block's worth.
    for (;;) {
        enterLazyFinalizers();
        bool ran = largeAllocator_->runNextLazyDestructor();
        leaveLazyFinalizers();
        if (!ran)
            return true;
        if (withinSlice && platformWorkTicks() >= sliceDeadline_)
            return false;
    }
}

void GC::endLazyFinalization()
{
    if (!lazyFinalizationPending_ || lazyFinalizerDepth_)
        return;
    lazyFinalizationPending_ = false;
    releaseQueued();
    policy_.resumeGrant();
}

void GC::collectIfImminent(double fraction)
{
    fraction = std::clamp(fraction, 0.25, 1.0);
    if (policy_.usedShare() > fraction)
        collect(true, true);
}

void GC::finishLazySweeps()
{
    // Every destructor runs before any dead memory of the collection is swept.
    runLazyFinalization(false);
    endLazyFinalization();
    for (auto& set : bins_) {
        for (SizeClassAllocator* allocator : set)
            allocator->sweepAll();
    }
}

void GC::clearAllMarks()
{
    forgetFinalizationCheck();
    for (auto& set : bins_) {
        for (SizeClassAllocator* allocator : set)
            allocator->unmarkAll();
    }
    largeAllocator_->unmarkAll();
}

void GC::noteDeadBytesFound(uint64_t bytes)
{
    // Between collections the budgets follow; the end of a collection counts for itself.
    if (!marking_ && !sweeping_)
        policy_.lowerLiveEstimate(static_cast<double>(bytes));
}

void GC::queueLargeObjectForFree(LargeObjectHeader* header)
{
    header->next = largeObjectsToFree_;
    largeObjectsToFree_ = header;
}

void GC::setPresweep(bool on)
{
    if (presweep_ == on)
        return;
    presweep_ = on;
    __atomic_add_fetch(&GCWeakRef::presweepsRunning_, on ? 1 : -1, __ATOMIC_RELAXED);
}

void GC::callPresweep()
{
    for (GCEventListener* listener = listeners_; listener;) {
        GCEventListener* next = listener->next_;
        listener->presweep();
        listener = next;
    }
}

void GC::callPostsweep()
{
    for (GCEventListener* listener = listeners_; listener;) {
        GCEventListener* next = listener->next_;
        listener->postsweep();
        listener = next;
    }
}

void GC::weakRefSweep()
{
    for (uint32_t i = 0; i < weakRefs_->capacity(); ++i) {
        const PointerHashTable::Entry& entry = weakRefs_->slot(i);
        if (!PointerHashTable::isLive(entry))
            continue;
        void* target = reinterpret_cast<void*>(entry.key);
        auto* cell = static_cast<GCWeakRef*>(entry.value);
        if (!cell->target_ || isMarked(target)) {
            *markByteOf(cell) = static_cast<uint8_t>((*markByteOf(cell) & ~3) | kMarked);
            continue;
        }
        weakRefs_->remove(entry.key, false);
        cell->target_ = nullptr;
        *markByteOf(target) &= static_cast<uint8_t>(~kWeakRefBit);
    }
    if (5 * weakRefs_->count() < weakRefs_->capacity())
        weakRefs_->rehash(true);
}

void GC::finalizeAll()
{
    lazyFinalizationPending_ = false;
    for (int set : kLazilyFinalizedSets) {
        for (SizeClassAllocator* allocator : bins_[set])
            lazyFinalizationPending_ = lazyFinalizationPending_ || allocator->firstBlock();
    }
    for (int set : kFinalizationOrder) {
        for (SizeClassAllocator* allocator : bins_[set])
            allocator->endMarkPass(finalizationCheckedAhead_);
    }
    forgetFinalizationCheck();
    largeAllocator_->endMarkPass();
    lazyFinalizationPending_ = lazyFinalizationPending_ || largeAllocator_->lazyDestructorsPending();
    sweepEpoch_ = !sweepEpoch_;
    for (auto& set : bins_) {
        for (SizeClassAllocator* allocator : set)
            allocator->setSwept(false);
    }
    largeAllocator_->setSwept(false);
}

void GC::releaseQueued()
{
    while (LargeObjectHeader* header = largeObjectsToFree_) {
        largeObjectsToFree_ = header->nextObject();
        uint64_t pages = (header->size + LargeObjectHeader::kHeaderSize) >> 12;
        if (profilerHooksOn())
            profileFree(header->object(), header->size);
        returnPages(header, pages);
        releasedPages_ += static_cast<uint32_t>(pages);
    }
}

void GC::sweep()
{
    bool memStats = heap_->settings().memStats;
    if (memStats)
        logStatistics("[mem] sweep-start\n");
    TelemetrySpan span(telemetry_, ".gc.Sweep");
    policy_.noteEvent(CollectionPolicy::kSweepStart);
    flushAllQuickLists();
    sweeping_ = true;
    zct_->enterSweepMode();
    SamplerPseudoFrame frame(sampler_, "[sweep]");
    ++sweeps_;
    releasedPages_ = 0;
    uint64_t heapPagesBefore = heap_->allocatedPages();

    setPresweep(true);
    callPresweep();
    setPresweep(false);
    drainAll();
    while (overflow_) {
        overflow_ = false;
        recoverFromOverflow();
        moveBarrierStack();
        drainAll();
    }
    frame.takeDueSamples();

    weakRefSweep();
    finalizeAll();
    frame.takeDueSamples();
    // What lazily run destructors may still reach is released when they have run.
    if (!lazyFinalizationPending_)
        releaseQueued();

    if (heap_->settings().eagerSweep)
        finishLazySweeps();
    decommitWithinSlice(kDecommitPagesInFinalSlice, kDecommitMillisInFinalSlice);

    marking_ = false;
    sweeping_ = false;
    zct_->leaveSweepMode();
    callPostsweep();

    if (memStats) {
        uint64_t heapPagesAfter = heap_->allocatedPages();
        uint64_t pages = releasedPages_ + (heapPagesBefore > heapPagesAfter ? heapPagesBefore - heapPagesAfter : 0);
        double millis = static_cast<double>(platformGetTicks() - finalPhaseTime_) * 1000.0
                        / static_cast<double>(platformTicksPerSecond());
        logStatistics("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n",
                      static_cast<int>(sweeps_), static_cast<int>(pages), static_cast<int>(pages * 4), millis,
                      secondsSinceCreation());
    }
}

void GC::sweepEverything()
{
    clearRootPositions();
    resetMarkStacks();
    overflow_ = false;
    flushAllQuickLists();
    // Blocks still waiting for the last collection's lazy sweep must not meet the finalization pass.
    finishLazySweeps();
    clearAllMarks();
    if (emptyWeakRef_)
        *markByteOf(emptyWeakRef_) |= kMarked;
    marking_ = true;
    finalPhaseTime_ = platformGetTicks();
    sweep();
    marking_ = false;
    finishLazySweeps();
    finishDecommit();
}

GCWeakRef* GC::weakRefFor(const void* object)
{
    GC* owner = collectorOf(object);
    if (owner != this)
        return owner->weakRefFor(object);
    uintptr_t key = reinterpret_cast<uintptr_t>(object);
    if (void* cell = weakRefs_->get(key))
        return static_cast<GCWeakRef*>(cell);
    if (sweeping_ ? !isMarked(object) : awaitsSweep(object))
        return emptyWeakRef_;
    auto* cell = new (alloc(sizeof(GCWeakRef), 0)) GCWeakRef(const_cast<void*>(object));
    weakRefs_->put(key, cell);
    *markByteOf(object) |= kWeakRefBit;
    GCBlockHeader* header = blockHeaderOf(object);
    if (!isLargeObjectPage(header))
        static_cast<SizeClassBlock*>(header)->flags |= SizeClassBlock::kHasWeakRef;
    return cell;
}

bool GC::awaitsSweep(const void* object)
{
    GCBlockHeader* header = blockHeaderOf(object);
    if (isLargeObjectPage(header))
        return static_cast<LargeObjectHeader*>(header)->largeFlags & LargeObjectHeader::kAwaitingRelease;
    return static_cast<SizeClassAllocator*>(header->allocator)->awaitsSweep(object);
}

void GC::dropWeakRef(const void* object)
{
    if (auto* cell = static_cast<GCWeakRef*>(weakRefs_->remove(reinterpret_cast<uintptr_t>(object))))
        cell->target_ = nullptr;
    *markByteOf(object) &= static_cast<uint8_t>(~kWeakRefBit);
}

int GCWeakRef::presweepsRunning_ = 0;

bool GC::weakTargetSurvives(const GCWeakRef* ref)
{
    if (!ref->target_)
        return false;
    const uint8_t mark = *markByteOf(ref->target_) & 3;
    return mark == kMarked || mark == kQueued;
}

void* GCWeakRef::targetDuringPresweep() const
{
    GC* collector = GC::collectorOf(target_);
    if (collector->sweeping_ && collector->presweep_ && (*markByteOf(target_) & 3) == 0) {
        *markByteOf(target_) |= kQueued;
        collector->pushOrOverflow(target_);
    }
    return target_;
}

} // namespace gc
