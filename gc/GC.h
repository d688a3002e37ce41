#pragma once

#include "gc/CollectionPolicy.h"
#include "gc/CollectorSettings.h"
#include "gc/GCBlockHeader.h"
#include "gc/GCHeap.h"
#include "gc/SizeClassAllocator.h"

#include <cstddef>
#include <cstdint>
// Callers build objects in the memory alloc() answers with placement new.
#include <new>

namespace gc {

class AllocationProfiler;
class AttachedCore;
class GCBitmapObserver;
class GCEndObserver;
class GCEnterScope;
class GCEventListener;
class GCRoot;
class GCWeakRef;
class LargeObjectAllocator;
class MarkArrayPool;
class MarkStack;
class PageMap;
class PointerHashTable;
class SamplerHooks;
class TaggedValueMarker;
class TelemetryHooks;
class ZeroCountTable;
struct LargeObjectHeader;
struct RegisterSpill;

// The garbage collector of one player: incremental mark-sweep with write barriers, lazy sweeping,
// finalization, weak references and deferred reference counting, over the process-wide page heap.
class GC : public OOMListener
{
public:
    enum AllocFlags : int {
        kZero = 1,
        kContainsPointers = 2,
        kFinalize = 4,
        kReferenceCounted = 8,
        kExactlyTraced = 16,
        kCanFail = 32,
        // Finalize, with the destructor allowed to run after the collection's final pause (before
        // the object's memory is reused and before the next collection starts). Only for classes
        // that nothing outside the collected heap points to without a GCWeakRef: until its
        // destructor runs, a dead object must stay out of the program's reach.
        kFinalizeLazily = 64,
    };

    static constexpr uint32_t kLargestSmallSize = 1968;
    static constexpr int kSizeClassCount = 40;
    // Sets 0-4 as the flags choose them; 5 and 6 hold objects finalized lazily, with and without
    // pointers, and 7 counted objects finalized lazily.
    static constexpr int kBinSetCount = 8;
    static const uint32_t kSizeClasses[kSizeClassCount];

    GC(GCHeap* heap, const CollectorSettings& settings);
    ~GC() override;

    // A collector in the system allocator's memory, as the player and the runtime host make theirs.
    static GC* create(GCHeap* heap, const CollectorSettings& settings);
    static void destroy(GC* collector);

    GC(const GC&) = delete;
    GC& operator=(const GC&) = delete;

    // --- allocation ---
    // Small objects come from the quick list of their allocator inline; the rest out of line.
    void* alloc(size_t size, int flags)
    {
        if (size - 1 < kLargestSmallSize && !sampler_ && !heap_->profilerHooksOn()) {
            // A counted object always leaves the zero-count table through its destructor.
            if (flags & (kReferenceCounted | kFinalizeLazily))
                flags |= kFinalize;
            SizeClassAllocator* allocator = binsByFlags_[binSetIndex(flags)][sizeToClass_[(size - 1) >> 3]];
            int32_t remaining = policy_.remaining - static_cast<int32_t>(allocator->itemSize());
            if (remaining >= 0) {
                if (void* item = allocator->popQuickListItem(flags)) {
                    policy_.remaining = remaining;
                    return item;
                }
            }
            return allocator->alloc(flags);
        }
        return allocOutOfLine(size, flags);
    }
    void* allocWithExtra(size_t size, size_t extra, int flags)
    {
        uint64_t total = uint64_t(size) + uint64_t(extra);
        if (total < size || total > UINT32_MAX)
            GCHeap::abortObjectTooLarge();
        return alloc(static_cast<size_t>(total), flags);
    }
    // While marking, an item that marking has not reached is freed inline too: only a marked or
    // queued one needs the out-of-line care. The sweep's frees all go out of line.
    void free(void* object)
    {
        GCBlockHeader* header = blockHeaderOf(object);
        if (object && !sweeping_ && !isLargeObjectPage(header) && !heap_->profilerHooksOn()) {
            auto* allocator = static_cast<SizeClassAllocator*>(header->allocator);
            if (allocator->pushQuickListItem(object, sweepEpoch_)) {
                policy_.giveBack(allocator->itemSize());
                return;
            }
        }
        freeOutOfLine(object);
    }
    // GC::free of the collector named in the object's page header; null does nothing.
    static void freeObject(void* object);
    void* takePages(uint64_t pages, uint8_t pageCode, bool zero, bool canFail);
    void returnPages(void* address, uint64_t pages);
    void* findObjectStart(const void* address) const;
    void addExternalBytes(uint64_t bytes, int kind);
    void removeExternalBytes(uint64_t bytes, int kind);
    uint64_t externalBytes(int kind) const { return kind == 0 || kind == 1 ? dependentMemory_[kind] : 0; }

    struct ScratchMark
    {
        GC* collector;
        void* top;
    };
    // Every try frame pushes and pops a mark: the pair stays inline while the segment has room.
    void* scratchPush(size_t size, ScratchMark& mark)
    {
        mark.collector = this;
        mark.top = scratchTop_;
        if (size > (size_t(scratchEnd_ - scratchTop_) & ~size_t(7)))
            return scratchPushInNewSegment(size);
        void* result = scratchTop_;
        scratchTop_ += (size + 7) & ~size_t(7);
        return result;
    }
    void scratchPopTo(const ScratchMark& mark)
    {
        char* top = static_cast<char*>(mark.top);
        if (top >= scratchStart_ && top <= scratchEnd_)
            scratchTop_ = top;
        else
            scratchPopSegmentsTo(top);
    }

    static GC* collectorOf(const void* object) { return blockHeaderOf(object)->collector; }
    static bool isMarked(const void* object) { return (*markByteOf(object) & 3) == kMarked; }
    static bool isQueued(const void* object) { return (*markByteOf(object) & 3) == kQueued; }

    // --- marking ---
    void traceGCPointer(const void* object);
    void markTaggedValue(uintptr_t value);
    void markPossiblePointer(uintptr_t word, bool interiorAllowed);
    void pushMarkItem(const void* object);
    // Marks the object and at once everything it reaches: presweep listeners that keep objects alive
    // by what is marked so far see the result of each decision before the next.
    void markNow(const void* object);
    static void writeBarrier(GC* collector, const void* container, void* slot, const void* value)
    {
        if (collector->marking_ && (*markByteOf(container) & 3) == kMarked)
            collector->pushBarrier(container);
        *static_cast<const void**>(slot) = value;
    }
    static void writeBarrierNoContainer(void* slot, const void* value);
    static void writeBarrierRC(GC* collector, const void* container, void* slot, const void* value);
    static void writeBarrierRCNoContainer(void* slot, const void* value);
    void rescanContainer(const void* address);
    void shiftSlots(void* container, size_t destinationOffset, size_t sourceOffset, size_t count, bool zeroVacated);
    void reverseSlots(void* container, size_t offset, size_t count);
    void callInSafeRegion(void (*function)(void*), void* argument);
    void setTaggedValueMarker(TaggedValueMarker* marker) { taggedValueMarker_ = marker; }
    // The default tag rule: tags 1, 2, 3, 4 and 7 carry a pointer in the bits above the tag.
    void markTaggedPointer(uintptr_t value);

    // --- collections ---
    void collect(bool scanStack = true, bool normalEnd = true);
    void collectionWork();
    void collectIfImminent(double fraction);
    void requestCollection() { policy_.setCollectionRequested(true); }
    void sweepEverything();
    GCWeakRef* weakRefFor(const void* object);
    // While a sweep runs, whether the target of a weak reference lives through it (marked, or
    // queued by a presweep listener); no for a cleared cell. Unlike reading the target during a
    // presweep, asking never keeps a dying target alive.
    static bool weakTargetSurvives(const GCWeakRef* ref);
    void statistics();
    void markIncrement();

    // --- state ---
    bool marking() const { return marking_; }
    // True while a whole collection asked for outside the slices (collect) runs.
    bool collectingAll() const { return collectingAll_; }
    bool sweeping() const { return sweeping_; }
    bool inPresweep() const { return presweep_; }
    // Dead objects of the last collection that are finalized lazily still wait for their
    // destructors: until then no dead memory of that collection is reused or released.
    bool lazyFinalizationPending() const { return lazyFinalizationPending_; }
    // True while lazily run destructors are on the stack.
    bool runningLazyFinalizers() const { return lazyFinalizerDepth_ != 0; }
    void enterLazyFinalizers() { ++lazyFinalizerDepth_; }
    void leaveLazyFinalizers() { --lazyFinalizerDepth_; }
    // Marking is closing and every block that finalizes in the pause has been read for dead
    // items ahead of it.
    bool finalizationCheckedAhead() const { return finalizationCheckedAhead_; }
    bool destroying() const { return destroying_; }
    bool referenceCounting() const { return referenceCounting_; }
    bool incremental() const { return incremental_; }
    bool greedy() const { return greedy_; }
    // Tests turn on collections at every allocation once their fixture stands, so that the stress
    // falls on the code under test and not on building the fixture.
    void setGreedy();
    bool disabled() const { return disabled_; }
    bool sweepEpoch() const { return sweepEpoch_; }
    bool overflowed() const { return overflow_; }
    uint32_t sweepCount() const { return sweeps_; }
    int enterCount() const { return enterCount_; }
    bool heldByCallingThread() const;

    CollectionPolicy& policy() { return policy_; }
    const CollectionPolicy& policy() const { return policy_; }
    ZeroCountTable& zeroCountTable() { return *zct_; }
    PageMap& pageMap() { return *pageMap_; }
    GCHeap* heap() const { return heap_; }
    uint64_t bytesInUse() const;
    uint64_t allocatedBytes() const;
    uint64_t pagesHeld() const { return policy_.pagesAllocated(); }

    void* embedder() const { return embedder_; }
    void setEmbedder(void* embedder) { embedder_ = embedder; }
    AttachedCore* attachedCore() const { return attachedCore_; }
    void setAttachedCore(AttachedCore* core) { attachedCore_ = core; }
    TelemetryHooks* telemetry() const { return telemetry_; }
    void setTelemetry(TelemetryHooks* telemetry) { telemetry_ = telemetry; }
    SamplerHooks* sampler() const { return sampler_; }
    void setSampler(SamplerHooks* sampler) { sampler_ = sampler; }
    AllocationProfiler* allocationProfiler() const { return profiler_; }
    // While an allocation is under way out of line (where the profilers hear of it): the size asked
    // for, which its block may exceed; else 0.
    size_t allocationRequest() const { return allocationRequest_; }
    void setAllocationProfiler(AllocationProfiler* profiler) { profiler_ = profiler; }
    // Null when no one watches bitmaps; callers then tell nothing.
    GCBitmapObserver* bitmapObserver() const { return bitmapObserver_; }
    void setBitmapObserver(GCBitmapObserver* observer) { bitmapObserver_ = observer; }
    // Observers told as the collector ends; each is added once.
    void addEndObserver(GCEndObserver* observer);
    void removeEndObserver(GCEndObserver* observer);

    // The thread's current collector (set by GCEnterScope), or null.
    static GC* current();
    // The upper end of stack scans; looked up once per thread, since the platform reads it from
    // the process's memory map.
    static void* callingThreadStackBase();

    void heapStatusChanged(HeapStatus oldStatus, HeapStatus newStatus) override;

    // --- used by the allocators, the zero-count table and the scope ---
    SizeClassAllocator* allocatorFor(int binSet, int classIndex) const { return bins_[binSet][classIndex]; }
    LargeObjectAllocator* largeAllocator() const { return largeAllocator_; }
    MarkArrayPool& markArrayPool() { return *markArrayPool_; }
    void requestQuickListBudget(uint32_t bytes);
    void returnQuickListBudget(uint32_t bytes) { quickListBudget_ += bytes; }
    void queueLargeObjectForFree(LargeObjectHeader* header);
    // Dead items found in a block the finalization pass left to be counted after the sweep.
    void noteDeadBytesFound(uint64_t bytes);
    void dropWeakRef(const void* object);
    bool profilerHooksOn() const { return heap_->profilerHooksOn(); }
    void profileAlloc(const void* address, uint64_t size) const;
    void profileRelease(const void* address, uint64_t size) const;
    void profileFree(const void* address, uint64_t size) const;
    void pushBarrier(const void* container);
    void forEachStackMemoryRoot(void (*visit)(GC*, const void*, const void*, void*), void* context);
    double secondsSinceCreation() const;
    // Written to the heap's log output, followed by the gross statistics.
    void logStatistics(const char* format, ...) __attribute__((format(printf, 2, 3)));
    GCEventListener* firstListener() const { return listeners_; }
    // The listeners that still take a call for every reaped object (GCEventListener::prereapObject).
    uint32_t reapedObjectListeners() const { return reapedObjectListeners_; }

    static constexpr uint32_t kQuickListBudget = 1966080;

private:
    friend class GCEnterScope;
    friend class GCEventListener;
    friend class GCRoot;
    friend class GCWeakRef;

    // Index into binsByFlags_: flags & 14 and the lazy-finalization flag.
    static int binSetIndex(int flags) { return ((flags & 14) >> 1) | ((flags & kFinalizeLazily) >> 3); }
    void* allocOutOfLine(size_t size, int flags);
    void freeOutOfLine(void* object);
    void enterFromScope(GCEnterScope* scope);
    void leaveFromScope(GCEnterScope* scope);
    void unwindFromScope(GCEnterScope* scope);
    void runPendingWork();
    void registerRoot(GCRoot* root);
    void unregisterRoot(GCRoot* root);
    void clearRootItems(GCRoot* root);
    void addListener(GCEventListener* listener);
    void removeListener(GCEventListener* listener);
    void stopReapedObjectCalls(GCEventListener* listener);

    void beginCollection(uint64_t sliceStart);
    void beginCollectionWithinSlice(uint64_t sliceStart);
    void runIncrement(uint64_t sliceStart);
    void closeMarking(uint64_t sliceStart);
    // Reads the blocks of the allocators that finalize in the pause for dead items, within the
    // slice; true when all are read.
    bool checkFinalizationAhead();
    void forgetFinalizationCheck();
    bool sweepLazilyWithinSlice(uint64_t sliceStart);
    void finalizeLazilyWithinSlice(uint64_t sliceStart);
    // Runs the lazily finalized allocators' pending blocks, up to the slice deadline when one
    // runs; true when none is left.
    bool runLazyFinalization(bool withinSlice);
    void endLazyFinalization();
    // A dead object that no sweep has reclaimed yet (its destructor may still be due).
    static bool awaitsSweep(const void* object);
    void startSlice(uint64_t sliceStart, double millis);
    void endSlice()
    {
        sliceDeadline_ = 0;
        sliceOver_ = false;
    }
    // One unit of marking work; reads the clock every kWorkPerClockCheck units while a slice runs.
    void noteMarkWork()
    {
        if (sliceDeadline_ && --workBeforeClockCheck_ <= 0)
            checkSliceClock();
    }
    void checkSliceClock();
    bool refillFromBarrierStack();
    void completeMarking(bool scanStack, bool normalEnd);
    void sweep();
    void finishLazySweeps();
    void decommitWithinSlice(uint64_t pages, double millis);
    void finishDecommit();
    void clearAllMarks();
    void markRoots(bool stackMemoryOnly, bool drainAfterEach);
    void markRoot(GCRoot* root, bool drainAfterEach);
    void drain(uint32_t limit);
    void drainAll();
    void scanObject(void* object);
    void scanRange(const void* start, size_t size, int kind, const void* owner);
    void scanWords(const void* start, size_t size, bool interiorAllowed);
    void processProtector(uint64_t tag);
    void pushOrOverflow(const void* object);
    void recoverFromOverflow();
    void moveBarrierStack();
    void scanStack();
    static void* scanStackThunk(void* stackAddress, void* argument, RegisterSpill& spill);
    static void* safeRegionThunk(void* stackAddress, void* argument, RegisterSpill& spill);
    void weakRefSweep();
    void finalizeAll();
    void releaseQueued();
    void clearRootPositions();
    void resetMarkStacks();
    // Presweep state, counted for GCWeakRef::target's inline check.
    void setPresweep(bool on);
    void callPresweep();
    void callPostsweep();
    void flushAllQuickLists();
    void* findContainer(const void* slot) const;
    void scratchPushSegment(size_t size);
    void scratchPopSegment();
    void* scratchPushInNewSegment(size_t size);
    void scratchPopSegmentsTo(char* top);
    void traceExact(void* object, bool large);

    bool greedy_;
    bool disabled_;
    bool incremental_;
    bool referenceCounting_;
    bool shortSlices_;
    GCRoot* stackMemoryRoots_ = nullptr;
    CollectionPolicy policy_;
    uint64_t creationTime_;
    uint64_t finalPhaseTime_ = 0;
    GCWeakRef* emptyWeakRef_ = nullptr;
    uint64_t dependentMemory_[2] = {};
    TelemetryHooks* telemetry_ = nullptr;
    SpinLock collectorLock_;
    // Read and written with the atomic builtins (acquire loads, release stores).
    const void* ownerThread_ = nullptr;
    uintptr_t savedCoreState_ = 0;
    MarkArrayPool* markArrayPool_;
    PointerHashTable* weakRefs_;
    bool destroying_ = false;
    bool marking_ = false;
    bool collectingAll_ = false;
    bool sweeping_ = false;
    bool presweep_ = false;
    int markDepth_ = 0;
    int enterCount_ = 0;
    uintptr_t stackLowWater_ = 0;
    GCEnterScope* currentScope_ = nullptr;
    MarkStack* markStack_;
    MarkStack* barrierStack_;
    bool overflow_ = false;
    int recursionBudget_ = 20;
    uint8_t sizeToClass_[246];
    SizeClassAllocator* bins_[kBinSetCount][kSizeClassCount];
    SizeClassAllocator** binsByFlags_[16];
    LargeObjectAllocator* largeAllocator_;
    void* embedder_ = nullptr;
    AttachedCore* attachedCore_ = nullptr;
    PageMap* pageMap_;
    GCHeap* heap_;
    bool sweepEpoch_ = true;
    // The last sweep's decommit pass stopped at its page bound with free pages left to return.
    bool decommitPending_ = false;
    uint32_t quickListRotation_ = 0;
    int64_t quickListBudget_ = kQuickListBudget;
    SpinLock rootsLock_;
    GCRoot* roots_ = nullptr;
    GCEventListener* listeners_ = nullptr;
    uint32_t reapedObjectListeners_ = 0;
    LargeObjectHeader* largeObjectsToFree_ = nullptr;
    ZeroCountTable* zct_;
    struct ScratchSegment;
    ScratchSegment* scratchSegment_ = nullptr;
    char* scratchTop_ = nullptr;
    // The newest segment's bounds, for the inline push and pop.
    char* scratchStart_ = nullptr;
    char* scratchEnd_ = nullptr;
    AllocationProfiler* profiler_ = nullptr;
    size_t allocationRequest_ = 0;
    SamplerHooks* sampler_ = nullptr;
    GCBitmapObserver* bitmapObserver_ = nullptr;
    GCEndObserver* endObservers_ = nullptr;
    TaggedValueMarker* taggedValueMarker_ = nullptr;
    uint32_t sweeps_ = 0;
    uint32_t incrementsAtStart_ = 0;
    uint32_t releasedPages_ = 0;
    // The end of the running collector slice in ticks, or 0 outside slices (the final phase and
    // full collections run to completion).
    uint64_t sliceDeadline_ = 0;
    int32_t workBeforeClockCheck_ = 0;
    bool sliceOver_ = false;
    bool lazyFinalizationPending_ = false;
    int lazyFinalizerDepth_ = 0;
    uint32_t closingSlices_ = 0;
    uint32_t closingSlicesWithoutProgress_ = 0;
    // How long the last final phase of a paced collection (the finish of marking and the sweep)
    // took: a closing slice goes on to it only with room left for as much.
    uint64_t lastFinalPhaseTicks_ = 0;
    // Where the reading of blocks ahead of the pause stands: the allocator it is at (bin set ×
    // class count + class), whether that one was started, whether all have been read.
    uint32_t checkAheadAllocator_ = 0;
    bool checkAheadResume_ = false;
    bool finalizationCheckedAhead_ = false;
};

} // namespace gc
