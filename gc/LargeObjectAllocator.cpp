#include "gc/LargeObjectAllocator.h"

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/LargeObjectHeader.h"
#include "gc/PageMap.h"

#include <cstring>

namespace gc {

namespace {

LargeObjectHeader* headerOf(const void* item)
{
    return reinterpret_cast<LargeObjectHeader*>(reinterpret_cast<uintptr_t>(item) - LargeObjectHeader::kHeaderSize);
}

uint64_t pagesOf(const LargeObjectHeader* header) { return (header->size + LargeObjectHeader::kHeaderSize) >> 12; }

} // namespace

LargeObjectAllocator::LargeObjectAllocator(GC* collector) : collector_(collector) {}

LargeObjectAllocator::~LargeObjectAllocator() { releaseAll(); }

void LargeObjectAllocator::releaseAll()
{
    while (objects_) {
        LargeObjectHeader* header = objects_;
        objects_ = header->nextObject();
        allocatedBytes_ -= header->size;
        collector_->returnPages(header, pagesOf(header));
    }
}

void* LargeObjectAllocator::alloc(uint32_t size, int flags)
{
    if (uint64_t(size) + 4143 > UINT32_MAX)
        GCHeap::abortObjectTooLarge();
    uint64_t pages = (uint64_t(size) + LargeObjectHeader::kHeaderSize + 4095) >> 12;
    uint32_t usable = static_cast<uint32_t>(pages * 4096 - LargeObjectHeader::kHeaderSize);
    CollectionPolicy& policy = collector_->policy();
    // Sizes reach 4 GB: subtracted as 64-bit numbers, with the result held at the int32 floor.
    int64_t left = int64_t(policy.remaining) - int64_t(usable);
    policy.remaining = left < INT32_MIN ? INT32_MIN : static_cast<int32_t>(left);
    if (policy.remaining < 0)
        collector_->collectionWork();

    bool zero = flags & (GC::kZero | GC::kContainsPointers);
    auto* header = static_cast<LargeObjectHeader*>(
        collector_->takePages(pages, PageMap::kLargeFirst, zero, flags & GC::kCanFail));
    if (!header)
        return nullptr;
    header->tag = 0;
    header->bitsShift = kLargeObjectBitsShift;
    header->containsPointers = (flags & GC::kContainsPointers) || (flags & GC::kReferenceCounted);
    header->referenceCounted = (flags & GC::kReferenceCounted) != 0;
    header->size = usable;
    header->collector = collector_;
    header->allocator = this;
    header->bits = &header->markByte;
    header->markByte = static_cast<uint8_t>(flags & (kFinalizeBit | kExactBit));
    if (collector_->sweeping() && !swept_)
        header->markByte |= kMarked;
    header->largeFlags = flags & GC::kFinalizeLazily ? LargeObjectHeader::kFinalizedLazily : 0;
    header->next = objects_;
    objects_ = header;
    allocatedBytes_ += usable;
    if (collector_->profilerHooksOn())
        collector_->profileAlloc(header->object(), usable);
    return header->object();
}

void LargeObjectAllocator::unlink(LargeObjectHeader* header)
{
    LargeObjectHeader** link = &objects_;
    while (*link && *link != header)
        link = reinterpret_cast<LargeObjectHeader**>(&(*link)->next);
    if (*link)
        *link = header->nextObject();
    header->next = nullptr;
}

void LargeObjectAllocator::free(void* item)
{
    LargeObjectHeader* header = headerOf(item);
    // One found dead already is only left to the sweep: no marking reads it again before the sweep
    // frees its pages, so it is not cleared.
    bool awaitingRelease = header->largeFlags & LargeObjectHeader::kAwaitingRelease;
    if (awaitingRelease
        || (collector_->marking()
            && (collector_->sweeping() || (header->markByte & 3) == kQueued
                || (header->largeFlags & LargeObjectHeader::kBeingScanned)))) {
        if (!awaitingRelease) {
            if (header->markByte & (kFinalizeBit | kExactBit))
                std::memset(static_cast<char*>(item) + 8, 0, header->size - 8);
            else
                std::memset(static_cast<char*>(item) + 1, 0, header->size - 1);
        }
        header->markByte &= static_cast<uint8_t>(~kFinalizeBit);
        if (header->markByte & kWeakRefBit)
            collector_->dropWeakRef(item);
        return;
    }
    collector_->policy().giveBack(header->size);
    if (collector_->profilerHooksOn()) {
        collector_->profileRelease(item, header->size);
        collector_->profileFree(item, header->size);
    }
    if (header->markByte & kWeakRefBit)
        collector_->dropWeakRef(item);
    unlink(header);
    allocatedBytes_ -= header->size;
    collector_->returnPages(header, pagesOf(header));
}

void LargeObjectAllocator::endMarkPass()
{
    // Objects that destructors allocate during the pass join the fresh list unmarked.
    swept_ = true;
    LargeObjectHeader* list = objects_;
    objects_ = nullptr;
    while (LargeObjectHeader* header = list) {
        list = header->nextObject();
        if (header->markByte & 3) {
            header->markByte &= static_cast<uint8_t>(~3);
            header->next = objects_;
            objects_ = header;
            continue;
        }
        header->next = nullptr;
        header->largeFlags |= LargeObjectHeader::kAwaitingRelease;
        if ((header->markByte & kFinalizeBit) && (header->largeFlags & LargeObjectHeader::kFinalizedLazily)) {
            header->next = lazilyFinalized_;
            lazilyFinalized_ = header;
            continue;
        }
        release(header);
    }
}

bool LargeObjectAllocator::runNextLazyDestructor()
{
    LargeObjectHeader* header = lazilyFinalized_;
    if (!header)
        return false;
    lazilyFinalized_ = header->nextObject();
    header->next = nullptr;
    release(header);
    return true;
}

void LargeObjectAllocator::release(LargeObjectHeader* header)
{
    // An object freed by hand since it died has had its destructor run, and its bit cleared.
    if (header->markByte & kFinalizeBit) {
        header->markByte &= static_cast<uint8_t>(~kFinalizeBit);
        void* object = header->object();
        if (*static_cast<void**>(object))
            static_cast<GCFinalizedObject*>(object)->~GCFinalizedObject();
    }
    if (collector_->profilerHooksOn())
        collector_->profileRelease(header->object(), header->size);
    allocatedBytes_ -= header->size;
    collector_->queueLargeObjectForFree(header);
}

void LargeObjectAllocator::unmarkAll()
{
    for (LargeObjectHeader* header = objects_; header; header = header->nextObject())
        header->markByte &= static_cast<uint8_t>(~3);
}

} // namespace gc
