#include "gc/GC.h"

#include "gc/AttachedCore.h"
#include "gc/DiagnosticsHooks.h"
#include "gc/GCEndObserver.h"
#include "gc/GCEnterScope.h"
#include "gc/GCEventListener.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/HeapEntryFrame.h"
#include "gc/LargeObjectAllocator.h"
#include "gc/LargeObjectHeader.h"
#include "gc/MarkArrayPool.h"
#include "gc/MarkStack.h"
#include "gc/PageMap.h"
#include "gc/PointerHashTable.h"
#include "gc/SizeClassAllocator.h"
#include "gc/SizeClassBlock.h"
#include "gc/TickClock.h"
#include "gc/ZeroCountTable.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace gc {

const uint32_t GC::kSizeClasses[kSizeClassCount] = {
    8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112,  120,  128,  144,  160,  168,  176,
    184, 192, 200, 216, 224, 240, 256, 280, 296, 328, 352, 392, 432, 488, 560, 656, 784, 984, 1312, 1968,
};

namespace {

thread_local GC* tCurrentCollector = nullptr;
thread_local char tThreadIdentity;

const void* callingThread() { return &tThreadIdentity; }

const CollectorHooks kCollectorHooks = {
    [](GC* collector) { collector->statistics(); },
    [](GC* collector) -> uint64_t { return collector->pagesHeld(); },
    [](GC* collector) -> uint64_t { return collector->bytesInUse(); },
    [](GC* collector) -> AllocationProfiler* { return collector->allocationProfiler(); },
};

constexpr size_t kScratchSegmentMinimum = 1000;
constexpr int kDestroyingSweeps = 8;

// A scratch segment is scanned only up to its used end: above it, popped frames leave stale
// words that would keep garbage alive until overwritten. The used end is the collector's top for
// the newest segment and, for an older one, the top saved when the next segment was pushed.
class ScratchRoot final : public GCRoot
{
public:
    ScratchRoot(GC* collector, const char* start, size_t size, char* const* usedEnd)
        : GCRoot(collector, kStackMemory, start, size), usedEnd_(usedEnd)
    {
    }

    size_t rangeSize() const override
    {
        const char* start = static_cast<const char*>(this->start());
        const char* used = *usedEnd_;
        return used >= start && used <= start + size() ? size_t(used - start) : size();
    }

    char* const* usedEnd_;
};

} // namespace

struct GC::ScratchSegment
{
    char* start;
    char* end;
    char* savedTop;
    ScratchSegment* previous;
    ScratchRoot* root;
};

void GC::setGreedy()
{
    greedy_ = true;
    incremental_ = true;
    policy_.setGreedy();
}

GC::GC(GCHeap* heap, const CollectorSettings& settings)
    : greedy_(settings.mode == CollectorSettings::kGreedy),
      disabled_(settings.mode == CollectorSettings::kDisabled),
      incremental_(settings.mode == CollectorSettings::kIncremental || settings.mode == CollectorSettings::kGreedy),
      referenceCounting_(settings.referenceCounting && settings.mode != CollectorSettings::kDisabled),
      shortSlices_(settings.shortSlices),
      policy_(this, heap, settings),
      creationTime_(platformGetTicks()),
      heap_(heap)
{
#if RAVELMOOR_GC_STRESS
    if (!disabled_) {
        greedy_ = true;
        incremental_ = true;
    }
#endif
    GCHeap::setCollectorHooks(&kCollectorHooks);
    weakRefs_ = new (GCHeap::systemAlloc(sizeof(PointerHashTable))) PointerHashTable();
    markStack_ = new (GCHeap::systemAlloc(sizeof(MarkStack))) MarkStack(heap);
    barrierStack_ = new (GCHeap::systemAlloc(sizeof(MarkStack))) MarkStack(heap);
    markStack_->initialSegment(GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile);
    barrierStack_->initialSegment(GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile);
    pageMap_ = new (GCHeap::systemAlloc(sizeof(PageMap))) PageMap(heap);
    zct_ = new (GCHeap::systemAlloc(sizeof(ZeroCountTable))) ZeroCountTable(this);

    for (uint32_t i = 0, c = 0; i < 246; ++i) {
        uint32_t size = (i + 1) * 8;
        while (kSizeClasses[c] < size)
            ++c;
        sizeToClass_[i] = static_cast<uint8_t>(c);
    }
    for (int set = 0; set < kBinSetCount; ++set) {
        bool pointers = set <= 2 || set == 5 || set == 7;
        bool rc = set == 2 || set == 7;
        bool lazily = set >= 5;
        bool finalized = set == 1 || set == 2 || set == 4 || lazily;
        for (int c = 0; c < kSizeClassCount; ++c) {
            bins_[set][c] = new (GCHeap::systemAlloc(sizeof(SizeClassAllocator)))
                SizeClassAllocator(this, kSizeClasses[c], c, pointers, rc, finalized, lazily);
        }
    }
    for (int index = 0; index < 16; ++index) {
        int flags = (index & 7) << 1 | (index & 8 ? kFinalizeLazily : 0);
        SizeClassAllocator** set;
        if (flags & kReferenceCounted)
            set = bins_[flags & kFinalizeLazily ? 7 : 2];
        else if (flags & kFinalizeLazily)
            set = bins_[flags & kContainsPointers ? 5 : 6];
        else if (flags & kFinalize)
            set = bins_[flags & kContainsPointers ? 1 : 4];
        else
            set = bins_[flags & kContainsPointers ? 0 : 3];
        binsByFlags_[index] = set;
    }
    largeAllocator_ = new (GCHeap::systemAlloc(sizeof(LargeObjectAllocator))) LargeObjectAllocator(this);

    markArrayPool_ = new (GCHeap::systemAlloc(sizeof(MarkArrayPool))) MarkArrayPool(this);
    markArrayPool_->takeFirstPage();
    scratchPushSegment(kScratchSegmentMinimum);

    {
        GCEnterScope scope(this);
        emptyWeakRef_ = new (alloc(sizeof(GCWeakRef), 0)) GCWeakRef(nullptr);
        markStack_->setFiller(reinterpret_cast<uint64_t>(emptyWeakRef_));
        heap_->addCollector(this);
        heap_->addMemoryStatusListener(this);
    }
}

GC::~GC()
{
    while (scratchSegment_)
        scratchPopSegment();
    if (currentScope_ && heldByCallingThread()) {
        GCEnterScope* scope = currentScope_;
        scope->active_ = false;
        scope->unlinkFromFrame();
        if (HeapEntryFrame* frame = HeapEntryFrame::current())
            frame->setCollector(scope->previous_);
        tCurrentCollector = scope->previous_;
        enterCount_ = 0;
        currentScope_ = nullptr;
        __atomic_store_n(&ownerThread_, nullptr, __ATOMIC_RELEASE);
        collectorLock_.unlock();
    }
    heap_->removeCollector(this);
    heap_->removeMemoryStatusListener(this);
    destroying_ = true;
    {
        GCEnterScope scope(this);
        // Destructors may allocate, and what they make during a sweep outlives it: sweep again
        // until nothing but the empty weak-reference cell (kept for the destructors that ask
        // for one) is left, a bounded number of times, since a destructor that always makes
        // another finalized object would otherwise never let the collector go.
        for (int round = 0; round < kDestroyingSweeps; ++round) {
            sweepEverything();
            if (bytesInUse() <= sizeof(GCWeakRef))
                break;
        }
    }
    // Every object the collector held is finalized: what outlives it forgets it now.
    while (GCEndObserver* observer = endObservers_) {
        endObservers_ = observer->nextEndObserver_;
        observer->nextEndObserver_ = nullptr;
        observer->collectorEnding(*this);
    }

    for (auto& set : bins_) {
        for (SizeClassAllocator*& allocator : set) {
            allocator->~SizeClassAllocator();
            GCHeap::systemFree(allocator);
            allocator = nullptr;
        }
    }
    largeAllocator_->~LargeObjectAllocator();
    GCHeap::systemFree(largeAllocator_);
    markArrayPool_->~MarkArrayPool();
    GCHeap::systemFree(markArrayPool_);
    while (roots_)
        unregisterRoot(roots_);
    while (listeners_)
        removeListener(listeners_);
    zct_->~ZeroCountTable();
    GCHeap::systemFree(zct_);
    pageMap_->~PageMap();
    GCHeap::systemFree(pageMap_);
    markStack_->~MarkStack();
    GCHeap::systemFree(markStack_);
    barrierStack_->~MarkStack();
    GCHeap::systemFree(barrierStack_);
    weakRefs_->~PointerHashTable();
    GCHeap::systemFree(weakRefs_);
}

GC* GC::create(GCHeap* heap, const CollectorSettings& settings)
{
    return new (GCHeap::systemAlloc(sizeof(GC))) GC(heap, settings);
}

void GC::destroy(GC* collector)
{
    if (!collector)
        return;
    collector->~GC();
    GCHeap::systemFree(collector);
}

GC* GC::current()
{
    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        return frame->collector();
    return tCurrentCollector;
}

void* GC::callingThreadStackBase()
{
    thread_local void* base = platformStackBase();
    return base;
}

bool GC::heldByCallingThread() const
{
    return __atomic_load_n(&ownerThread_, __ATOMIC_ACQUIRE) == callingThread();
}

// --- allocation ---

void* GC::allocOutOfLine(size_t size, int flags)
{
    if (sampler_ && sampler_->sampling())
        sampler_->takeDueSamples();
    if (size == 0)
        size = 1;
    // A counted object always leaves the zero-count table through its destructor.
    if (flags & (kReferenceCounted | kFinalizeLazily))
        flags |= kFinalize;
    if (size + 7 > UINT32_MAX)
        GCHeap::abortObjectTooLarge();
    // An allocation a collection makes meanwhile has its own request.
    const size_t outer = allocationRequest_;
    allocationRequest_ = size;
    void* item = size <= kLargestSmallSize ? binsByFlags_[binSetIndex(flags)][sizeToClass_[(size - 1) >> 3]]->alloc(flags)
                                           : largeAllocator_->alloc(static_cast<uint32_t>((size + 7) & ~size_t(7)), flags);
    allocationRequest_ = outer;
    return item;
}

void GC::freeOutOfLine(void* object)
{
    if (!object)
        return;
    GCBlockHeader* header = blockHeaderOf(object);
    if (isLargeObjectPage(header))
        static_cast<LargeObjectAllocator*>(header->allocator)->free(object);
    else
        static_cast<SizeClassAllocator*>(header->allocator)->free(object);
}

void GC::freeObject(void* object)
{
    if (object)
        collectorOf(object)->free(object);
}

void* GC::takePages(uint64_t pages, uint8_t pageCode, bool zero, bool canFail)
{
    uint32_t flags = GCHeap::kExpand | (zero ? GCHeap::kZero : 0u) | (canFail ? GCHeap::kCanFail : 0u);
    void* memory = heap_->allocPages(pages, flags);
    if (!memory)
        return nullptr;
    policy_.addPages(pages);
    if (pageCode != PageMap::kNone) {
        PageMap::Code rest = pageCode == PageMap::kLargeFirst ? PageMap::kLargeContinuation
                                                              : static_cast<PageMap::Code>(pageCode);
        pageMap_->setCodes(reinterpret_cast<uintptr_t>(memory), pages, static_cast<PageMap::Code>(pageCode), rest);
    }
    return memory;
}

void GC::returnPages(void* address, uint64_t pages)
{
    pageMap_->clearCodes(reinterpret_cast<uintptr_t>(address), pages);
    policy_.removePages(pages);
    heap_->freePages(address);
}

void* GC::findObjectStart(const void* address) const
{
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    switch (pageMap_->lookup(a)) {
    case PageMap::kSmallBlock: {
        auto* block = reinterpret_cast<SizeClassBlock*>(a & ~uintptr_t(4095));
        uintptr_t first = reinterpret_cast<uintptr_t>(block->firstItem);
        if (a < first)
            return nullptr;
        auto* allocator = static_cast<SizeClassAllocator*>(block->allocator);
        return block->firstItem + uintptr_t(block->size) * allocator->itemIndex(static_cast<uint32_t>(a - first));
    }
    case PageMap::kLargeFirst: {
        uintptr_t object = (a & ~uintptr_t(4095)) + LargeObjectHeader::kHeaderSize;
        return a < object ? nullptr : reinterpret_cast<void*>(object);
    }
    case PageMap::kLargeContinuation: {
        uintptr_t page = a & ~uintptr_t(4095);
        while (pageMap_->lookup(page) == PageMap::kLargeContinuation)
            page -= 4096;
        return reinterpret_cast<void*>(page + LargeObjectHeader::kHeaderSize);
    }
    default:
        return nullptr;
    }
}

void GC::addExternalBytes(uint64_t bytes, int kind)
{
    if (kind == 0 || kind == 1)
        dependentMemory_[kind] += bytes;
    policy_.addDependentBytes(bytes);
    int64_t remaining = int64_t(policy_.remaining) - int64_t(bytes);
    policy_.remaining = static_cast<int32_t>(remaining < INT32_MIN ? INT32_MIN : remaining);
    if (policy_.remaining < 0)
        collectionWork();
}

void GC::removeExternalBytes(uint64_t bytes, int kind)
{
    if (kind == 0 || kind == 1)
        dependentMemory_[kind] -= bytes < dependentMemory_[kind] ? bytes : dependentMemory_[kind];
    policy_.removeDependentBytes(bytes);
    policy_.giveBack(bytes);
}

// --- scratch stack ---

void GC::scratchPushSegment(size_t size)
{
    size_t bytes = sizeof(ScratchSegment) + sizeof(ScratchRoot) + size;
    char* memory = static_cast<char*>(GCHeap::systemAlloc(bytes, GCHeap::kSystemZero));
    auto* segment = reinterpret_cast<ScratchSegment*>(memory);
    segment->start = memory + sizeof(ScratchSegment) + sizeof(ScratchRoot);
    segment->end = segment->start + size;
    segment->savedTop = scratchTop_;
    segment->previous = scratchSegment_;
    segment->root = new (memory + sizeof(ScratchSegment)) ScratchRoot(this, segment->start, size, &scratchTop_);
    if (scratchSegment_)
        scratchSegment_->root->usedEnd_ = &segment->savedTop;
    scratchSegment_ = segment;
    scratchTop_ = segment->start;
    scratchStart_ = segment->start;
    scratchEnd_ = segment->end;
}

void GC::scratchPopSegment()
{
    ScratchSegment* segment = scratchSegment_;
    scratchSegment_ = segment->previous;
    scratchTop_ = segment->savedTop;
    if (scratchSegment_) {
        scratchSegment_->root->usedEnd_ = &scratchTop_;
        scratchStart_ = scratchSegment_->start;
        scratchEnd_ = scratchSegment_->end;
    } else {
        scratchStart_ = scratchEnd_ = nullptr;
    }
    segment->root->~ScratchRoot();
    GCHeap::systemFree(segment);
}

void* GC::scratchPushInNewSegment(size_t size)
{
    if (size > SIZE_MAX - 7)
        GCHeap::abortObjectTooLarge();
    size = (size + 7) & ~size_t(7);
    scratchPushSegment(size > kScratchSegmentMinimum ? size : kScratchSegmentMinimum);
    void* result = scratchTop_;
    scratchTop_ += size;
    return result;
}

void GC::scratchPopSegmentsTo(char* top)
{
    while (scratchSegment_->previous && (top < scratchSegment_->start || top > scratchSegment_->end))
        scratchPopSegment();
    scratchTop_ = top;
}

// --- scopes ---


void GC::enterFromScope(GCEnterScope* scope)
{
    if (current() == this) {
        scope->entered_ = true;
        return;
    }
    if (!collectorLock_.tryLock()) {
        if (!heldByCallingThread()) {
            if (scope->tryOnly_)
                return;
            collectorLock_.lock();
        }
    }
    scope->entered_ = true;
    scope->active_ = true;
    scope->previous_ = current();
    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        frame->setCollector(this);
    tCurrentCollector = this;
    if (++enterCount_ == 1) {
        if (attachedCore_) {
            savedCoreState_ = attachedCore_->saveStateOnEnter();
            attachedCore_->collectorEntered();
        }
        scope->linkIntoCurrentFrame();
        currentScope_ = scope;
        __atomic_store_n(&ownerThread_, callingThread(), __ATOMIC_RELEASE);
        runPendingWork();
    }
}

void GC::runPendingWork()
{
    if (policy_.collectionRequested())
        collect(false, true);
    else
        zct_->reap(false);
}

void GC::leaveFromScope(GCEnterScope* scope)
{
    if (!scope->active_)
        return;
    scope->active_ = false;
    if (enterCount_ == 1) {
        runPendingWork();
        scope->unlinkFromFrame();
    }
    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        frame->setCollector(scope->previous_);
    tCurrentCollector = scope->previous_;
    if (--enterCount_ == 0) {
        if (attachedCore_)
            attachedCore_->restoreStateOnExit(savedCoreState_);
        __atomic_store_n(&ownerThread_, nullptr, __ATOMIC_RELEASE);
        currentScope_ = nullptr;
        stackLowWater_ = 0;
        collectorLock_.unlock();
    }
}

void GC::unwindFromScope(GCEnterScope* scope)
{
    policy_.forgetCurrentPhase();
    zct_->resetAfterAbort();
    if (marking_ || sweeping_) {
        resetMarkStacks();
        clearAllMarks();
        overflow_ = false;
        marking_ = false;
        sweeping_ = false;
        setPresweep(false);
        markDepth_ = 0;
    }
    lazyFinalizerDepth_ = 0;
    // Release without the pending work: the abort is unwinding this entry.
    scope->unlinkFromFrame();
    enterCount_ = 1;
    scope->active_ = false;
    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        frame->setCollector(scope->previous_);
    tCurrentCollector = scope->previous_;
    enterCount_ = 0;
    if (attachedCore_)
        attachedCore_->restoreStateOnExit(savedCoreState_);
    __atomic_store_n(&ownerThread_, nullptr, __ATOMIC_RELEASE);
    currentScope_ = nullptr;
    stackLowWater_ = 0;
    collectorLock_.unlock();
}

void GC::heapStatusChanged(HeapStatus oldStatus, HeapStatus newStatus)
{
    if (oldStatus != HeapStatus::freeMemoryRequest || newStatus != HeapStatus::freeMemoryRequest)
        return;
    if (heldByCallingThread()) {
        collect(true, true);
        return;
    }
    GCEnterScope scope(this, true);
    if (scope.entered())
        collect(false, true);
}

// --- roots and listeners ---

void GC::registerRoot(GCRoot* root)
{
    rootsLock_.lock();
    root->prev_ = nullptr;
    root->next_ = roots_;
    if (roots_)
        roots_->prev_ = root;
    roots_ = root;
    rootsLock_.unlock();
}

void GC::unregisterRoot(GCRoot* root)
{
    rootsLock_.lock();
    if (root->itemPosition_)
        clearRootItems(root);
    if (root->prev_)
        root->prev_->next_ = root->next_;
    else if (roots_ == root)
        roots_ = root->next_;
    if (root->next_)
        root->next_->prev_ = root->prev_;
    root->next_ = root->prev_ = nullptr;
    rootsLock_.unlock();
}

void GC::clearRootItems(GCRoot* root)
{
    uint64_t* position = root->itemPosition_;
    if (!position)
        return;
    uint64_t filler = markStack_->filler();
    position[0] = filler;
    position[1] = filler;
    markStack_->eraseItemAbove(position, reinterpret_cast<uint64_t>(root) | 1, 3);
    root->itemPosition_ = nullptr;
}

void GC::addListener(GCEventListener* listener)
{
    listener->prev_ = nullptr;
    listener->next_ = listeners_;
    if (listeners_)
        listeners_->prev_ = listener;
    listeners_ = listener;
    if (listener->seesReapedObjects_)
        ++reapedObjectListeners_;
}

void GC::removeListener(GCEventListener* listener)
{
    if (listener->prev_)
        listener->prev_->next_ = listener->next_;
    else if (listeners_ == listener)
        listeners_ = listener->next_;
    if (listener->next_)
        listener->next_->prev_ = listener->prev_;
    listener->next_ = listener->prev_ = nullptr;
    stopReapedObjectCalls(listener);
}

void GC::stopReapedObjectCalls(GCEventListener* listener)
{
    if (!listener->seesReapedObjects_)
        return;
    listener->seesReapedObjects_ = false;
    --reapedObjectListeners_;
}

void GC::addEndObserver(GCEndObserver* observer)
{
    observer->nextEndObserver_ = endObservers_;
    endObservers_ = observer;
}

void GC::removeEndObserver(GCEndObserver* observer)
{
    for (GCEndObserver** link = &endObservers_; *link; link = &(*link)->nextEndObserver_) {
        if (*link == observer) {
            *link = observer->nextEndObserver_;
            observer->nextEndObserver_ = nullptr;
            return;
        }
    }
}

void GC::forEachStackMemoryRoot(void (*visit)(GC*, const void*, const void*, void*), void* context)
{
    rootsLock_.lock();
    for (GCRoot* root = roots_; root; root = root->next_) {
        if (root->isStackMemory() && root->start_) {
            const char* start = static_cast<const char*>(root->start_);
            visit(this, start, start + root->rangeSize(), context);
        }
    }
    rootsLock_.unlock();
}

// --- quick lists, profiler and statistics ---

void GC::requestQuickListBudget(uint32_t bytes)
{
    for (int flushed = 0; quickListBudget_ <= int64_t(bytes) && flushed < kBinSetCount * kSizeClassCount; ++flushed) {
        uint32_t p = quickListRotation_;
        quickListRotation_ = (quickListRotation_ + 1) % (kBinSetCount * kSizeClassCount);
        bins_[p % kBinSetCount][p / kBinSetCount]->flushQuickList();
    }
    quickListBudget_ -= bytes;
}

void GC::flushAllQuickLists()
{
    for (auto& set : bins_) {
        for (SizeClassAllocator* allocator : set)
            allocator->flushQuickList();
    }
}

void GC::profileAlloc(const void* address, uint64_t size) const { heap_->profileAlloc(address, size); }
void GC::profileRelease(const void* address, uint64_t size) const { heap_->profileRelease(address, size); }
void GC::profileFree(const void* address, uint64_t size) const { heap_->profileFree(address, size); }

uint64_t GC::bytesInUse() const
{
    uint64_t bytes = 0;
    for (const auto& set : bins_) {
        for (const SizeClassAllocator* allocator : set)
            bytes += allocator->bytesInUse();
    }
    for (LargeObjectHeader* header = largeAllocator_->firstObject(); header; header = header->nextObject())
        bytes += header->size;
    return bytes;
}

uint64_t GC::allocatedBytes() const
{
    uint64_t bytes = largeAllocator_->allocatedBytes();
    for (const auto& set : bins_) {
        for (const SizeClassAllocator* allocator : set)
            bytes += allocator->allocatedBytes();
    }
    return bytes;
}

double GC::secondsSinceCreation() const
{
    return static_cast<double>(platformGetTicks() - creationTime_) / static_cast<double>(platformTicksPerSecond());
}

void GC::logStatistics(const char* format, ...)
{
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    platformLogPrint("%s", buffer);
    if (!destroying_)
        heap_->printGrossStats();
}

void GC::statistics()
{
    uint64_t pages = pagesHeld();
    uint64_t inUse = bytesInUse();
    uint64_t held = pages * 4096;
    auto percent = [](uint64_t part, uint64_t whole) { return whole ? static_cast<unsigned>(part * 100 / whole) : 0u; };
    uint64_t overheadBytes = held > inUse ? held - inUse : 0;
    if (overheadBytes <= 1048576)
        platformLogPrint("%s %u (%uK) %u%%\n", "[mem] \tmanaged overhead ", static_cast<unsigned>(overheadBytes / 4096),
                         static_cast<unsigned>(overheadBytes / 1024), percent(overheadBytes, held));
    else
        platformLogPrint("%s %u (%.1fM) %u%%\n", "[mem] \tmanaged overhead ", static_cast<unsigned>(overheadBytes / 4096),
                         static_cast<double>(overheadBytes) / 1048576.0, percent(overheadBytes, held));
    double markMillis = policy_.markMillis();
    if (markMillis > 0 && policy_.bytesMarked() > 0)
        platformLogPrint("[mem] \tmark rate %u mb/s\n",
                         static_cast<unsigned>(static_cast<double>(policy_.bytesMarked()) / (1024.0 * markMillis)));
    platformLogPrint("[mem] \tmark increments %d\n", static_cast<int>(policy_.increments()));
    platformLogPrint("[mem] \tsweeps %d \n", static_cast<int>(sweeps_));
    uint64_t overhead = 0;
    static const int kOrder[kBinSetCount] = {2, 7, 0, 1, 5, 3, 4, 6};
    for (int set : kOrder) {
        for (SizeClassAllocator* allocator : bins_[set]) {
            uint64_t capacity = allocator->capacityBytes();
            uint64_t used = allocator->bytesInUse();
            overhead += capacity - used;
            if (heap_->settings().verbose) {
                const char* kind = allocator->referenceCounted() ? "rc" : allocator->containsPointers() ? "gc" : "opaque";
                platformLogPrint("[mem] gc[%d] %s allocator:   %d%% efficiency %d bytes (%d kb) in use out of %d bytes (%d kb)\n",
                                 static_cast<int>(allocator->itemSize()), kind,
                                 capacity ? static_cast<int>(used * 100 / capacity) : 100, static_cast<int>(used),
                                 static_cast<int>(used / 1024), static_cast<int>(capacity),
                                 static_cast<int>(capacity / 1024));
            }
        }
    }
    platformLogPrint("Overhead %u bytes (%u kb)\n", static_cast<unsigned>(overhead), static_cast<unsigned>(overhead / 1024));
}

} // namespace gc
