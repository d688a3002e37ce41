#include "gc/GC.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCRoot.h"
#include "gc/HeapEntryFrame.h"
#include "gc/LargeObjectAllocator.h"
#include "gc/LargeObjectHeader.h"
#include "gc/MarkStack.h"
#include "gc/PageMap.h"
#include "gc/RCObject.h"
#include "gc/RegisterSpill.h"
#include "gc/SizeClassAllocator.h"
#include "gc/SizeClassBlock.h"
#include "gc/TaggedValueMarker.h"
#include "gc/ZeroCountTable.h"
#include "gc/TickClock.h"

#include <algorithm>
#include <cstring>

namespace gc {

namespace {

enum RangeKind { kObjectRange, kStackRange, kRootRange };

enum ProtectorType {
    kTraceContinuation = 1,
    kStackContinuation = 2,
    kObjectContinuation = 3,
    kRootContinuation = 4,
    kRootEnd = 5,
    kLargeObjectEnd = 6,
};

constexpr uint64_t tagOf(ProtectorType type) { return uint64_t(type) * 4 + 2; }

uint64_t word(const void* pointer, uint64_t lowBits) { return reinterpret_cast<uint64_t>(pointer) | lowBits; }

LargeObjectHeader* largeHeaderOf(const void* object)
{
    return reinterpret_cast<LargeObjectHeader*>(reinterpret_cast<uintptr_t>(object) - LargeObjectHeader::kHeaderSize);
}

constexpr uint64_t kStackChunk = GC::kLargestSmallSize;

// The clock is read once per this many marked objects or protector items.
constexpr int32_t kWorkPerClockCheck = 100;
// No collector slice runs longer than this (a frame's share), whatever the policy's pacing asks;
// the reserve covers what a slice does after its marking stops.
constexpr double kLongestSliceMillis = 3.0;
constexpr double kSliceReserveMillis = 0.2;

} // namespace

// --- exact and tagged tracing ---

void GC::traceGCPointer(const void* object)
{
    if (!object)
        return;
    uint8_t* mark = markByteOf(object);
    if (*mark & 3)
        return;
    GCBlockHeader* header = blockHeaderOf(object);
    if (!header->containsPointers) {
        *mark |= kMarked;
        policy_.countMarked(CollectionPolicy::kPointerFreeObjects, 1);
        policy_.countMarked(CollectionPolicy::kPointerFreeBytes, header->size);
        return;
    }
    *mark |= kQueued;
    pushOrOverflow(object);
}

void GC::markTaggedPointer(uintptr_t value)
{
    switch (value & 7) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
        traceGCPointer(reinterpret_cast<const void*>(value & ~uintptr_t(7)));
        break;
    default:
        break;
    }
}

void GC::markTaggedValue(uintptr_t value)
{
    if (taggedValueMarker_)
        taggedValueMarker_->markTaggedValue(this, value);
    else
        markTaggedPointer(value);
}

void GC::pushOrOverflow(const void* object)
{
    if (!markStack_->push(reinterpret_cast<uint64_t>(object))) {
        *markByteOf(object) &= static_cast<uint8_t>(~kQueued);
        overflow_ = true;
    }
}

void GC::pushMarkItem(const void* object)
{
    if (!markStack_->push(reinterpret_cast<uint64_t>(object)))
        overflow_ = true;
}

void GC::markNow(const void* object)
{
    traceGCPointer(object);
    drainAll();
}

// --- conservative marking ---

// Inlined into the word loop of the scan, its only caller.
[[gnu::always_inline]] inline void GC::markPossiblePointer(uintptr_t w, bool interiorAllowed)
{
    void* candidate = nullptr;
    switch (pageMap_->lookup(w)) {
    case PageMap::kSmallBlock: {
        auto* block = reinterpret_cast<SizeClassBlock*>(w & ~uintptr_t(4095));
        uintptr_t first = reinterpret_cast<uintptr_t>(block->firstItem);
        if (w < first)
            return;
        auto* allocator = static_cast<SizeClassAllocator*>(block->allocator);
        uintptr_t item = first + uintptr_t(block->size) * allocator->itemIndex(static_cast<uint32_t>(w - first));
        if (!interiorAllowed && (w & ~uintptr_t(7)) != item && (w & ~uintptr_t(7)) != item + 8)
            return;
        candidate = reinterpret_cast<void*>(item);
        break;
    }
    case PageMap::kLargeFirst: {
        uintptr_t object = (w & ~uintptr_t(4095)) + LargeObjectHeader::kHeaderSize;
        if (w < object || (!interiorAllowed && w - object >= 8))
            return;
        candidate = reinterpret_cast<void*>(object);
        break;
    }
    case PageMap::kLargeContinuation:
        if (!interiorAllowed)
            return;
        candidate = findObjectStart(reinterpret_cast<const void*>(w));
        break;
    default:
        return;
    }
    uint8_t* mark = markByteOf(candidate);
    if (*mark & 3)
        return;
    GCBlockHeader* header = blockHeaderOf(candidate);
    if (!header->containsPointers) {
        *mark |= kMarked;
        policy_.countMarked(CollectionPolicy::kPointerFreeObjects, 1);
        policy_.countMarked(CollectionPolicy::kPointerFreeBytes, header->size);
        return;
    }
    // Nested scans stop with the slice: the rest of the graph is queued for the next one.
    if (!isLargeObjectPage(header) && recursionBudget_ > 0 && !sliceOver_) {
        --recursionBudget_;
        scanObject(candidate);
        ++recursionBudget_;
        return;
    }
    *mark |= kQueued;
    pushOrOverflow(candidate);
}

// Reads raw words of stacks (with their sanitizer red zones) and of objects.
__attribute__((no_sanitize_address)) void GC::scanWords(const void* start, size_t size, bool interiorAllowed)
{
    const uintptr_t* word = static_cast<const uintptr_t*>(start);
    const uintptr_t* end = word + size / sizeof(uintptr_t);
    uintptr_t lowest = pageMap_->lowest();
    uintptr_t highest = pageMap_->highest();
    // Candidates are scanned as they are found, each right after the one before: fetching all of
    // the range's candidates first lets their misses overlap.
    for (const uintptr_t* ahead = word; ahead < end; ++ahead) {
        uintptr_t value = *ahead;
        if (value >= lowest && value < highest) {
            const char* candidate = reinterpret_cast<const char*>(value & ~uintptr_t(7));
            __builtin_prefetch(candidate);
            __builtin_prefetch(candidate + 64);
            __builtin_prefetch(reinterpret_cast<const void*>(value & ~uintptr_t(4095)));
        }
    }
    for (; word < end; ++word) {
        uintptr_t value = *word;
        if (value >= lowest && value < highest)
            markPossiblePointer(value, interiorAllowed);
    }
}

void GC::scanRange(const void* start, size_t size, int kind, const void* owner)
{
    if (size > kLargestSmallSize) {
        const char* rest = static_cast<const char*>(start) + kLargestSmallSize;
        uint64_t restSize = size - kLargestSmallSize;
        ProtectorType type = kind == kObjectRange ? kObjectContinuation
                             : kind == kStackRange ? kStackContinuation
                                                   : kRootContinuation;
        uint64_t words[4] = {word(owner, 1), (restSize & ~uint64_t(7)) | 3, word(rest, 3), tagOf(type)};
        if (!markStack_->pushWords(words, 4))
            overflow_ = true;
        size = kLargestSmallSize;
    }
    bool interior = kind == kStackRange;
    if (kind == kRootRange && static_cast<const GCRoot*>(owner)->isStackMemory())
        interior = true;
    scanWords(start, size, interior);
}

void GC::traceExact(void* object, bool large)
{
    auto* traced = static_cast<GCFinalizedObject*>(object);
    if (!traced->gcTrace(this, 0))
        return;
    if (large) {
        largeHeaderOf(object)->largeFlags |= LargeObjectHeader::kBeingScanned;
        uint64_t end[2] = {word(object, 1), tagOf(kLargeObjectEnd)};
        uint64_t next[3] = {1 * 4 + 1, word(object, 3), tagOf(kTraceContinuation)};
        if (!markStack_->pushWords(end, 2) || !markStack_->pushWords(next, 3)) {
            // Without stack room the tracer runs to completion now.
            for (size_t cursor = 1; traced->gcTrace(this, cursor); ++cursor) {
            }
            largeHeaderOf(object)->largeFlags &= static_cast<uint8_t>(~LargeObjectHeader::kBeingScanned);
        }
        return;
    }
    for (size_t cursor = 1; traced->gcTrace(this, cursor); ++cursor) {
    }
}

void GC::scanObject(void* object)
{
    uint8_t* mark = markByteOf(object);
    if ((*mark & 3) == kFreeItem)
        return;
    noteMarkWork();
    GCBlockHeader* header = blockHeaderOf(object);
    bool large = isLargeObjectPage(header);
    uint32_t size = header->size;
    *mark = static_cast<uint8_t>((*mark & ~3) | kMarked);
    if (!header->containsPointers) {
        policy_.countMarked(CollectionPolicy::kPointerFreeObjects, 1);
        policy_.countMarked(CollectionPolicy::kPointerFreeBytes, size);
        return;
    }
    if (*mark & kExactBit) {
        traceExact(object, large);
        policy_.countMarked(CollectionPolicy::kExactObjects, 1);
        policy_.countMarked(CollectionPolicy::kExactBytes, size);
        return;
    }
    if (large && size > kLargestSmallSize)
        largeHeaderOf(object)->largeFlags |= LargeObjectHeader::kBeingScanned;
    if (large && size > kLargestSmallSize) {
        uint64_t end[2] = {word(object, 1), tagOf(kLargeObjectEnd)};
        if (!markStack_->pushWords(end, 2))
            overflow_ = true;
    }
    scanRange(object, size, kObjectRange, object);
    policy_.countMarked(CollectionPolicy::kConservativeObjects, 1);
    policy_.countMarked(CollectionPolicy::kConservativeBytes, size);
}

void GC::processProtector(uint64_t tag)
{
    switch (static_cast<ProtectorType>(tag >> 2)) {
    case kTraceContinuation: {
        uint64_t objectWord = markStack_->pop();
        uint64_t cursorWord = markStack_->pop();
        void* object = reinterpret_cast<void*>(objectWord & ~uint64_t(3));
        size_t cursor = cursorWord >> 2;
        uint64_t next[3] = {(cursor + 1) * 4 + 1, objectWord, tagOf(kTraceContinuation)};
        if (!markStack_->pushWords(next, 3)) {
            for (; static_cast<GCFinalizedObject*>(object)->gcTrace(this, cursor); ++cursor) {
            }
            return;
        }
        uint64_t* position = markStack_->topAddress() - 2;
        if (!static_cast<GCFinalizedObject*>(object)->gcTrace(this, cursor)) {
            uint64_t filler = markStack_->filler();
            position[0] = position[1] = position[2] = filler;
        }
        return;
    }
    case kStackContinuation:
    case kObjectContinuation:
    case kRootContinuation: {
        const void* start = reinterpret_cast<const void*>(markStack_->pop() & ~uint64_t(3));
        size_t size = static_cast<size_t>(markStack_->pop() & ~uint64_t(3));
        const void* owner = reinterpret_cast<const void*>(markStack_->pop() & ~uint64_t(1));
        int kind = tag == tagOf(kStackContinuation) ? kStackRange
                   : tag == tagOf(kObjectContinuation) ? kObjectRange
                                                       : kRootRange;
        scanRange(start, size, kind, owner);
        return;
    }
    case kRootEnd: {
        auto* root = reinterpret_cast<GCRoot*>(markStack_->pop() & ~uint64_t(1));
        root->itemPosition_ = nullptr;
        return;
    }
    case kLargeObjectEnd: {
        void* object = reinterpret_cast<void*>(markStack_->pop() & ~uint64_t(1));
        largeHeaderOf(object)->largeFlags &= static_cast<uint8_t>(~LargeObjectHeader::kBeingScanned);
        return;
    }
    }
}

void GC::drain(uint32_t limit)
{
    ++markDepth_;
    while (limit-- > 0 && !markStack_->empty() && !sliceOver_) {
        uint64_t item = markStack_->pop();
        if (item == 0)
            continue;
        if ((item & 3) == 0) {
            scanObject(reinterpret_cast<void*>(item));
        } else if ((item & 3) == 2) {
            noteMarkWork();
            processProtector(item);
        }
    }
    --markDepth_;
}

void GC::drainAll() { drain(UINT32_MAX); }

// --- roots ---

void GC::markRoot(GCRoot* root, bool drainAfterEach)
{
    if (root->isExact()) {
        for (size_t cursor = 0; root->gcTrace(this, cursor); ++cursor) {
        }
    } else if (root->start_) {
        size_t size = root->isStackMemory() ? root->rangeSize() : root->size();
        uintptr_t start = (reinterpret_cast<uintptr_t>(root->start_) + 7) & ~uintptr_t(7);
        uintptr_t end = (reinterpret_cast<uintptr_t>(root->start_) + size) & ~uintptr_t(7);
        if (end > start) {
            if (end - start > kLargestSmallSize && !root->itemPosition_) {
                uint64_t item[2] = {word(root, 1), tagOf(kRootEnd)};
                if (markStack_->pushWords(item, 2))
                    root->itemPosition_ = markStack_->topAddress() - 1;
                else
                    overflow_ = true;
            }
            scanRange(reinterpret_cast<const void*>(start), end - start, kRootRange, root);
        }
    }
    if (drainAfterEach)
        drainAll();
}

void GC::markRoots(bool stackMemoryOnly, bool drainAfterEach)
{
    if (!stackMemoryOnly && emptyWeakRef_)
        traceGCPointer(emptyWeakRef_);
    rootsLock_.lock();
    ++markDepth_;
    for (GCRoot* root = roots_; root; root = root->next_) {
        if (root->isExact() || root->isStackMemory() == stackMemoryOnly)
            markRoot(root, drainAfterEach);
    }
    --markDepth_;
    rootsLock_.unlock();
}

void GC::clearRootPositions()
{
    rootsLock_.lock();
    for (GCRoot* root = roots_; root; root = root->next_)
        root->itemPosition_ = nullptr;
    rootsLock_.unlock();
}

// --- barriers ---

void GC::pushBarrier(const void* container)
{
    uint8_t* mark = markByteOf(container);
    if (sweeping_) {
        *mark = static_cast<uint8_t>((*mark & ~3) | kMarked);
        return;
    }
    *mark = static_cast<uint8_t>((*mark & ~3) | kQueued);
    if (barrierStack_->push(reinterpret_cast<uint64_t>(container)))
        return;
    if (markStack_->push(reinterpret_cast<uint64_t>(container)))
        return;
    *mark &= static_cast<uint8_t>(~3);
    overflow_ = true;
}

void* GC::findContainer(const void* slot) const { return findObjectStart(slot); }

void GC::writeBarrierNoContainer(void* slot, const void* value)
{
    uintptr_t bits = reinterpret_cast<uintptr_t>(value);
    if (bits >= 8) {
        GC* collector = collectorOf(reinterpret_cast<const void*>(bits & ~uintptr_t(7)));
        if (collector->marking_) {
            if (void* container = collector->findContainer(slot)) {
                if ((*markByteOf(container) & 3) == kMarked)
                    collector->pushBarrier(container);
            }
        }
    }
    *static_cast<const void**>(slot) = value;
}

namespace {

RCObject* countedObject(uintptr_t value)
{
    return value < 8 ? nullptr : reinterpret_cast<RCObject*>(value & ~uintptr_t(7));
}

void countedStore(void* slot, const void* value)
{
    auto* words = static_cast<uintptr_t*>(slot);
    if (RCObject* old = countedObject(*words))
        old->decrementRef();
    *words = reinterpret_cast<uintptr_t>(value);
    if (RCObject* fresh = countedObject(reinterpret_cast<uintptr_t>(value)))
        fresh->incrementRef();
}

} // namespace

void GC::writeBarrierRC(GC* collector, const void* container, void* slot, const void* value)
{
    if (collector->marking_ && (*markByteOf(container) & 3) == kMarked)
        collector->pushBarrier(container);
    countedStore(slot, value);
}

void GC::writeBarrierRCNoContainer(void* slot, const void* value)
{
    uintptr_t bits = reinterpret_cast<uintptr_t>(value);
    if (bits >= 8) {
        GC* collector = collectorOf(reinterpret_cast<const void*>(bits & ~uintptr_t(7)));
        if (collector->marking_) {
            if (void* container = collector->findContainer(slot)) {
                if ((*markByteOf(container) & 3) == kMarked)
                    collector->pushBarrier(container);
            }
        }
    }
    countedStore(slot, value);
}

void GC::rescanContainer(const void* address)
{
    if (!marking_)
        return;
    if (void* container = findObjectStart(address)) {
        if ((*markByteOf(container) & 3) == kMarked)
            pushBarrier(container);
    }
}

void GC::shiftSlots(void* container, size_t destinationOffset, size_t sourceOffset, size_t count, bool zeroVacated)
{
    char* base = static_cast<char*>(container);
    std::memmove(base + destinationOffset, base + sourceOffset, count * sizeof(void*));
    if (zeroVacated) {
        size_t sourceEnd = sourceOffset + count * sizeof(void*);
        size_t destinationEnd = destinationOffset + count * sizeof(void*);
        if (destinationOffset > sourceOffset)
            std::memset(base + sourceOffset, 0, (destinationOffset < sourceEnd ? destinationOffset : sourceEnd) - sourceOffset);
        else if (destinationOffset < sourceOffset)
            std::memset(base + (destinationEnd > sourceOffset ? destinationEnd : sourceOffset), 0,
                        sourceEnd - (destinationEnd > sourceOffset ? destinationEnd : sourceOffset));
    }
    if (marking_ && blockHeaderOf(container)->size > kLargestSmallSize && (*markByteOf(container) & 3) == kMarked)
        pushBarrier(container);
}

void GC::reverseSlots(void* container, size_t offset, size_t count)
{
    void** slots = reinterpret_cast<void**>(static_cast<char*>(container) + offset);
    for (size_t i = 0, j = count; i + 1 < j; ++i, --j) {
        void* swap = slots[i];
        slots[i] = slots[j - 1];
        slots[j - 1] = swap;
    }
    if (marking_ && blockHeaderOf(container)->size > kLargestSmallSize && (*markByteOf(container) & 3) == kMarked)
        pushBarrier(container);
}

// --- stacks ---

void* GC::scanStackThunk(void* stackAddress, void* argument, RegisterSpill&)
{
    auto* collector = static_cast<GC*>(argument);
    uintptr_t start = reinterpret_cast<uintptr_t>(stackAddress) & ~uintptr_t(7);
    uintptr_t base = reinterpret_cast<uintptr_t>(GC::callingThreadStackBase());
    if (!collector->stackLowWater_ || start < collector->stackLowWater_)
        collector->stackLowWater_ = start;
    if (base > start) {
        uint64_t size = (base - start) & ~uint64_t(7);
        uint64_t item[4] = {word(collector, 1), size | 3, start | 3, tagOf(kStackContinuation)};
        if (!collector->markStack_->pushWords(item, 4))
            collector->overflow_ = true;
    }
    collector->drainAll();
    return nullptr;
}

void GC::scanStack() { callWithSpilledRegisters(&GC::scanStackThunk, this); }

namespace {

struct SafeRegionCall
{
    GC* collector;
    void (*function)(void*);
    void* argument;
    const void* owner;
};

} // namespace

void* GC::safeRegionThunk(void* stackAddress, void* argument, RegisterSpill&)
{
    auto* call = static_cast<SafeRegionCall*>(argument);
    GC* collector = call->collector;
    uintptr_t start = reinterpret_cast<uintptr_t>(stackAddress) & ~uintptr_t(7);
    uintptr_t base = reinterpret_cast<uintptr_t>(GC::callingThreadStackBase());
    GCRoot stackRoot(collector, GCRoot::kStackMemory, reinterpret_cast<void*>(start), base - start);
    GCEnterScope* scope = collector->currentScope_;
    bool release = collector->enterCount_ == 1;
    --collector->enterCount_;
    if (release) {
        __atomic_store_n(&collector->ownerThread_, nullptr, __ATOMIC_RELEASE);
        collector->currentScope_ = nullptr;
        collector->collectorLock_.unlock();
    }
    call->function(call->argument);
    if (release) {
        collector->collectorLock_.lock();
        __atomic_store_n(&collector->ownerThread_, call->owner, __ATOMIC_RELEASE);
    }
    ++collector->enterCount_;
    collector->currentScope_ = scope;
    return nullptr;
}

void GC::callInSafeRegion(void (*function)(void*), void* argument)
{
    SafeRegionCall call{this, function, argument, __atomic_load_n(&ownerThread_, __ATOMIC_ACQUIRE)};
    callWithSpilledRegisters(&GC::safeRegionThunk, &call);
}

// --- overflow and barrier stack ---

void GC::moveBarrierStack()
{
    if (markStack_->takeAllFrom(*barrierStack_))
        return;
    // Without a page to move the segments, scan the queued containers now; pushes that fail
    // from here on go through the overflow recovery.
    overflow_ = true;
    while (!barrierStack_->empty()) {
        uint64_t item = barrierStack_->pop();
        if (item && (item & 3) == 0)
            scanObject(reinterpret_cast<void*>(item));
    }
}

void GC::recoverFromOverflow()
{
    // Items whose push failed lost their queued mark: blocks read as holding nothing dead may
    // hold unmarked items until the rescan marks them again.
    forgetFinalizationCheck();
    markRoots(false, true);
    static const int kPointerSets[] = {2, 7, 0, 1, 5};
    for (int set : kPointerSets) {
        for (SizeClassAllocator* allocator : bins_[set]) {
            for (SizeClassBlock* block = allocator->firstBlock(); block; block = block->nextBlock()) {
                char* item = block->firstItem;
                for (uint32_t i = 0; i < allocator->itemsPerBlock(); ++i, item += allocator->itemSize()) {
                    if ((*markByteOf(item) & 3) == kMarked) {
                        scanObject(item);
                        drainAll();
                    }
                }
            }
        }
    }
    for (LargeObjectHeader* header = largeAllocator_->firstObject(); header; header = header->nextObject()) {
        if (header->containsPointers && (header->markByte & 3) == kMarked) {
            scanObject(header->object());
            drainAll();
        }
    }
}

void GC::resetMarkStacks()
{
    markStack_->clear();
    barrierStack_->clear();
}

// --- increments and the finish ---

void GC::startSlice(uint64_t sliceStart, double millis)
{
    double bounded = millis < kLongestSliceMillis ? millis : kLongestSliceMillis - kSliceReserveMillis;
    sliceDeadline_ = sliceStart + millisToTicks(bounded);
    if (!sliceDeadline_)
        sliceDeadline_ = 1;
    workBeforeClockCheck_ = kWorkPerClockCheck;
    sliceOver_ = false;
}

void GC::checkSliceClock()
{
    workBeforeClockCheck_ = kWorkPerClockCheck;
    if (platformWorkTicks() >= sliceDeadline_)
        sliceOver_ = true;
}

bool GC::refillFromBarrierStack()
{
    if (barrierStack_->empty())
        return false;
    if (!markStack_->takeAllFrom(*barrierStack_)) {
        // No page for a fresh barrier segment: rescan one container now.
        uint64_t item = barrierStack_->pop();
        if (item && (item & 3) == 0)
            scanObject(reinterpret_cast<void*>(item));
    }
    return true;
}

void GC::markIncrement() { runIncrement(platformWorkTicks()); }

// Containers queued by the barriers are rescanned as soon as the mark stack runs dry, so the
// final phase meets only those queued since the last increment.
void GC::runIncrement(uint64_t sliceStart)
{
    TelemetrySpan span(telemetry_, ".gc.Mark");
    SamplerPseudoFrame frame(sampler_, "[mark]");
    policy_.noteEvent(CollectionPolicy::kIncrementStart);
    uint64_t start = platformGetTicks();
    uint64_t objectsBefore = policy_.objectsMarked();
    uint64_t bytesBefore = policy_.bytesMarked();
    if (!markStack_->empty() || refillFromBarrierStack()) {
        startSlice(sliceStart, policy_.incrementMillis());
        ++markDepth_;
        for (;;) {
            if (markStack_->empty() && !refillFromBarrierStack())
                break;
            uint32_t items = markStack_->count();
            drain(items < 100 ? items : 100);
            frame.takeDueSamples();
            if (sliceOver_ || platformWorkTicks() >= sliceDeadline_)
                break;
        }
        --markDepth_;
        endSlice();
    }
    policy_.noteEvent(CollectionPolicy::kIncrementEnd);
    if (heap_->settings().memStats) {
        double millis = static_cast<double>(platformGetTicks() - start) * 1000.0 / static_cast<double>(platformTicksPerSecond());
        uint64_t kb = (policy_.bytesMarked() - bytesBefore) / 1024;
        logStatistics("[mem] mark(%d) %d objects (%d kb %d mb/s) in %.2f millis (%.4f s)\n",
                      static_cast<int>(policy_.increments() - incrementsAtStart_),
                      static_cast<int>(policy_.objectsMarked() - objectsBefore), static_cast<int>(kb),
                      millis > 0 ? static_cast<int>(static_cast<double>(kb) / millis) : 0, millis, secondsSinceCreation());
    }
}

// Marking is due to end. What is still queued, and what the barriers queued since the last
// increment, is marked first in bounded increments, however overdue, with short grants between
// them; the final phase follows in the same slice once that left nothing queued with time to
// spare, so that it rescans only the roots, the stacks and what changed during this slice.
void GC::closeMarking(uint64_t sliceStart)
{
    // The closing increments of a program that dirties objects faster than they are rescanned
    // end after this many slices all the same. A slice that marks twice what the program
    // may allocate before the next one is working off a backlog, which is finite: those do not
    // count, so that marking that fell far behind still ends in slices, up to an overall bound
    // on what the program allocates meanwhile.
    constexpr uint32_t kMostClosingSlices = 16;
    constexpr uint32_t kMostClosingSlicesInAll = 256;
    constexpr int32_t kClosingGrant = 64 * 1024;
    constexpr uint64_t kClosingProgressBytes = 2 * kClosingGrant;
    constexpr double kFinalPhaseAfterMillis = 0.2;
    uint64_t room = millisToTicks(kLongestSliceMillis);
    room = room > lastFinalPhaseTicks_ ? room - lastFinalPhaseTicks_ : 0;
    uint64_t finalPhaseAfter = std::min(room, millisToTicks(kFinalPhaseAfterMillis));
    if (closingSlicesWithoutProgress_ < kMostClosingSlices && closingSlices_ < kMostClosingSlicesInAll
        && (!markStack_->empty() || !barrierStack_->empty())) {
        ++closingSlices_;
        uint64_t bytesBefore = policy_.bytesMarked();
        runIncrement(sliceStart);
        if (policy_.bytesMarked() - bytesBefore < kClosingProgressBytes)
            ++closingSlicesWithoutProgress_;
        bool drained = markStack_->empty() && barrierStack_->empty();
        if (!drained || platformWorkTicks() - sliceStart > finalPhaseAfter) {
            policy_.shortenGrant(kClosingGrant);
            return;
        }
    }
    // The pause then reads only the blocks that may hold something to finalize.
    if (!finalizationCheckedAhead_) {
        startSlice(sliceStart, policy_.incrementMillis());
        bool checked = checkFinalizationAhead();
        endSlice();
        if (!checked || platformWorkTicks() - sliceStart > finalPhaseAfter) {
            policy_.shortenGrant(kClosingGrant);
            return;
        }
    }
    uint64_t finalPhaseStart = platformWorkTicks();
    completeMarking(true, true);
    lastFinalPhaseTicks_ = platformWorkTicks() - finalPhaseStart;
}

bool GC::checkFinalizationAhead()
{
    TelemetrySpan span(telemetry_, ".gc.Mark");
    constexpr uint32_t kAllocators = kBinSetCount * kSizeClassCount;
    for (; checkAheadAllocator_ < kAllocators; ++checkAheadAllocator_, checkAheadResume_ = false) {
        SizeClassAllocator* allocator = bins_[checkAheadAllocator_ / kSizeClassCount][checkAheadAllocator_ % kSizeClassCount];
        if (!allocator->finalizesInPause())
            continue;
        bool done = allocator->checkAhead(checkAheadResume_, sliceDeadline_);
        checkAheadResume_ = true;
        if (!done)
            return false;
    }
    finalizationCheckedAhead_ = true;
    return true;
}

void GC::forgetFinalizationCheck()
{
    checkAheadAllocator_ = 0;
    checkAheadResume_ = false;
    finalizationCheckedAhead_ = false;
}

void GC::beginCollection(uint64_t sliceStart)
{
    policy_.noteEvent(CollectionPolicy::kCollectionStart);
    incrementsAtStart_ = policy_.increments();
    closingSlices_ = 0;
    closingSlicesWithoutProgress_ = 0;
    forgetFinalizationCheck();
    marking_ = true;
    {
        TelemetrySpan span(telemetry_, ".gc.Sweep");
        finishLazySweeps();
    }
    if (incremental_) {
        TelemetrySpan span(telemetry_, ".gc.Mark");
        // Nested scans from the roots stop with the slice's time: what the roots reach then
        // waits on the mark stack for the increments.
        startSlice(sliceStart, policy_.incrementMillis());
        markRoots(false, false);
        endSlice();
    }
    policy_.noteEvent(CollectionPolicy::kStartDone);
    if (incremental_)
        runIncrement(sliceStart);
}

void GC::completeMarking(bool scanStackFlag, bool normalEnd)
{
    if (zct_->reaping())
        return;
    {
        TelemetrySpan span(telemetry_, ".gc.Mark");
        ++markDepth_;
        drainAll();
        while (overflow_) {
            overflow_ = false;
            recoverFromOverflow();
            moveBarrierStack();
            drainAll();
        }
        finalPhaseTime_ = platformGetTicks();
        policy_.noteEvent(CollectionPolicy::kFinalRootScanStart);
        moveBarrierStack();
        markRoots(false, true);
        // Stacks and stack-memory roots are scanned again after any overflow, since the
        // recovery rescans only objects and ordinary roots.
        bool overflowed;
        do {
            markRoots(true, true);
            if (scanStackFlag)
                scanStack();
            moveBarrierStack();
            drainAll();
            overflowed = overflow_;
            while (overflow_) {
                overflow_ = false;
                recoverFromOverflow();
                moveBarrierStack();
                drainAll();
            }
        } while (overflowed || !markStack_->empty() || !barrierStack_->empty());
        clearRootPositions();
        resetMarkStacks();
        zct_->releaseSpareBlocks();
        --markDepth_;
    }
    policy_.noteEvent(CollectionPolicy::kFinalRootScanEnd);
    sweep();
    policy_.noteEvent(normalEnd ? CollectionPolicy::kCollectionEnd : CollectionPolicy::kCollectionEndForced);
    if (lazyFinalizationPending_)
        policy_.deferGrant();
}

} // namespace gc
