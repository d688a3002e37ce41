#include "vm/core/TracedList.h"

#include "vm/core/Atom.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/ListGuard.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"

#include <cstring>

namespace vm {

namespace {
constexpr size_t kEntrySize = sizeof(uint64_t);

size_t offsetOf(uint32_t index)
{
    return TracedListData::kEntriesOffset + size_t(index) * kEntrySize;
}
} // namespace

bool TracedListData::gcTrace(gc::GC* collector, size_t cursor)
{
    // The collector knows no header: the length comes from the guard.
    uint32_t length = guard ^ listCookie();
    uint64_t begin = uint64_t(cursor) * kTraceChunk;
    if (begin >= length)
        return false;
    uint64_t end = begin + kTraceChunk < length ? begin + kTraceChunk : length;
    uint64_t* slots = entries();
    for (uint64_t i = begin; i < end; ++i) {
        uint64_t entry = slots[i];
        if (atoms) {
            uintptr_t kind = entry & kAtomTagMask;
            if ((kind >= kObjectTag && kind <= kUndefinedTag) || kind == kDoubleTag) {
                if (entry & ~uint64_t(kAtomTagMask))
                    collector->traceGCPointer(reinterpret_cast<void*>(entry & ~uint64_t(kAtomTagMask)));
            }
        } else if (entry) {
            collector->traceGCPointer(reinterpret_cast<void*>(entry));
        }
    }
    return end < length;
}

// Inlined into the constructors: a list is made far more often than its storage is replaced.
[[gnu::always_inline]] inline TracedListData* TracedList::allocateStorage(gc::GC* collector, uint32_t capacity,
                                                                           uint32_t length) const
{
    if (uint64_t(capacity - 1) * kEntrySize > 0xFFFFFFFFu)
        listTooLarge();
    void* memory = collector->alloc(offsetOf(capacity),
                                    gc::GC::kZero | gc::GC::kContainsPointers | gc::GC::kExactlyTraced);
    // The allocator's memory is zeroed already: no value-initialization.
    auto* data = ::new (memory) TracedListData;
    data->guard = length ^ listCookie();
    data->atoms = kind == kAtom;
    return data;
}

TracedList::TracedList(gc::GC* collector, Kind kind, uint32_t capacity, const uint64_t* source)
    : kind(kind)
{
    const uint32_t room = capacity < kMinListCapacity ? kMinListCapacity : capacity;
    if (!source) {
        storage = allocateStorage(collector, room, 0);
        return;
    }
    if (capacity > kMaxListLength)
        listTooLarge();
    // The storage is made with its final guard: a trace before the copy ends finds zeros, which it skips.
    storage = allocateStorage(collector, room, capacity);
    copyIn(collector, capacity, source);
}

static_assert(sizeof(TracedListData) == TracedListData::kEntriesOffset, "an area's entries start where a storage's do");

TracedList::TracedList(void* owner, void* area, Kind kind, uint32_t capacity, const uint64_t* source)
    : kind(kind)
{
    auto* data = static_cast<TracedListData*>(area);
    const uintptr_t ownerWord = reinterpret_cast<uintptr_t>(owner) | 1;
    std::memcpy(area, &ownerWord, sizeof ownerWord);
    data->areaCapacity = uint16_t(capacity < kMinListCapacity ? kMinListCapacity : capacity);
    data->atoms = kind == kAtom;
    storage = data;
    data->guard = (source ? capacity : 0) ^ listCookie();
    if (source)
        copyIn(gc::GC::collectorOf(owner), capacity, source);
}

// Into the storage or area, whose guard already tells the count.
[[gnu::always_inline]] inline void TracedList::copyIn(gc::GC* collector, uint32_t count, const uint64_t* source)
{
    length_ = count;
    uint64_t* entries = storage->entries();
    // The marking barrier only re-queues a marked container, and fresh storage (or an owner) is marked
    // only when made during the sweep; counting cannot start marking, so the test holds for the whole copy.
    if (kind == kAtom && !(collector->marking() && gc::GC::isMarked(storage->container()))) {
        for (uint32_t i = 0; i < count; ++i) {
            if (atomIsCounted(source[i]))
                static_cast<gc::RCObject*>(atomPointer(source[i]))->incrementRef();
            entries[i] = source[i];
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        storeFresh(i, source[i]);
}

TracedList::~TracedList()
{
    destroy();
}

void TracedList::setLengthAndGuard(uint32_t newLength)
{
    if (newLength > kMaxListLength)
        listTooLarge();
    length_ = newLength;
    storage->guard = newLength ^ listCookie();
}

uint64_t TracedList::read(uint32_t index) const
{
    uint64_t entry = storage->entries()[index];
    return kind == kWeak ? reinterpret_cast<uint64_t>(weakTarget(entry)) : entry;
}

void* TracedList::weakTarget(uint64_t cell)
{
    return cell ? reinterpret_cast<gc::GCWeakRef*>(cell)->target() : nullptr;
}

uint64_t TracedList::last() const
{
    check();
    return read(length_ - 1);
}

void TracedList::store(uint32_t index, uint64_t value)
{
    gc::GC* owner = collector();
    void* container = storage->container();
    uint64_t* place = &storage->entries()[index];
    switch (kind) {
    case kPlain:
        gc::GC::writeBarrier(owner, container, place, reinterpret_cast<void*>(value));
        break;
    case kCounted:
        gc::GC::writeBarrierRC(owner, container, place, reinterpret_cast<void*>(value));
        break;
    case kWeak:
        gc::GC::writeBarrier(owner, container, place, value ? owner->weakRefFor(reinterpret_cast<void*>(value)) : nullptr);
        break;
    case kAtom:
        atomWriteBarrierRC(owner, container, reinterpret_cast<Atom*>(place), value);
        break;
    }
}

void TracedList::storeFresh(uint32_t index, uint64_t value)
{
    if (kind == kAtom)
        atomInitBarrierRC(collector(), storage->container(), reinterpret_cast<Atom*>(&storage->entries()[index]), value);
    else
        store(index, value);
}

void TracedList::release(uint32_t index)
{
    uint64_t* place = &storage->entries()[index];
    if (kind == kCounted)
        gc::RCObject::clearSlot(reinterpret_cast<uintptr_t*>(place));
    else if (kind == kAtom)
        atomClearRangeRC(reinterpret_cast<Atom*>(place), 1);
    else
        *place = 0;
}

// The collector moves slots of a container: an area's offsets are from its owner.
static size_t offsetInContainer(const TracedListData* data)
{
    return size_t(reinterpret_cast<const char*>(data) - static_cast<char*>(data->container()));
}

void TracedList::shift(uint32_t destination, uint32_t source, uint32_t count)
{
    if (!count)
        return;
    size_t base = offsetInContainer(storage);
    collector()->shiftSlots(storage->container(), base + offsetOf(destination),
                            base + offsetOf(source), count, true);
}

void TracedList::replaceStorage(uint32_t newCapacity)
{
    gc::GC* owner = collector();
    TracedListData* grown = allocateStorage(owner, newCapacity, 0);
    check();
    uint32_t kept = length_ < newCapacity ? length_ : newCapacity;
    std::memcpy(grown->entries(), storage->entries(), size_t(kept) * kEntrySize);
    storage->guard = listCookie();
    // The counts moved with the entries; an area stays with its owner, whose scan must find nothing there.
    if (storage->isArea())
        std::memset(storage->entries(), 0, size_t(storage->capacity()) * kEntrySize);
    gc::GC::writeBarrierNoContainer(&storage, grown);
    setLengthAndGuard(kept);
}

void TracedList::ensureRoom(uint32_t current, uint32_t extra)
{
    if (uint64_t(current) + extra > kMaxListLength)
        listTooLarge();
    uint64_t required = uint64_t(current) + extra;
    if (required <= storage->capacity())
        return;
    replaceStorage(grownCapacity(current, extra));
}

void TracedList::setOther(uint32_t index, uint64_t value)
{
    if (index >= length_) {
        ensureRoom(index, 1);
        setLengthAndGuard(index + 1);
    }
    store(index, value);
}

void TracedList::addOther(uint64_t value)
{
    ensureRoom(length_, 1);
    uint32_t index = length_;
    setLengthAndGuard(index + 1);
    storeFresh(index, value);
}

void TracedList::insert(uint32_t index, uint64_t value, uint32_t count)
{
    check();
    ensureRoom(length_, count);
    if (index < length_)
        shift(index + count, index, length_ - index);
    else
        index = length_;
    setLengthAndGuard(length_ + count);
    for (uint32_t i = 0; i < count; ++i)
        store(index + i, value);
}

void TracedList::insertArray(uint32_t index, const uint64_t* values, uint32_t count)
{
    check();
    ensureRoom(length_, count);
    if (index < length_)
        shift(index + count, index, length_ - index);
    else
        index = length_;
    setLengthAndGuard(length_ + count);
    for (uint32_t i = 0; values && i < count; ++i)
        storeFresh(index + i, values[i]);
}

int32_t TracedList::indexOf(uint64_t value) const
{
    check();
    for (uint32_t i = 0; i < length_; ++i) {
        if (read(i) == value)
            return int32_t(i);
    }
    return -1;
}

int32_t TracedList::lastIndexOf(uint64_t value) const
{
    check();
    for (uint32_t i = length_; i > 0; --i) {
        if (read(i - 1) == value)
            return int32_t(i);
    }
    return -1;
}

uint64_t TracedList::removeAt(uint32_t index)
{
    check();
    uint64_t value = read(index);
    release(index);
    shift(index, index + 1, length_ - index - 1);
    storage->entries()[length_ - 1] = 0;
    setLengthAndGuard(length_ - 1);
    return value;
}

uint64_t TracedList::removeLast()
{
    check();
    uint64_t value = read(length_ - 1);
    release(length_ - 1);
    if (kind != kAtom)
        storage->entries()[length_ - 1] = 0;
    setLengthAndGuard(length_ - 1);
    return value;
}

// Atoms are released in one pass that also zeroes them; the other kinds entry by entry.
void TracedList::releaseAll()
{
    if (kind == kAtom) {
        atomClearRange(reinterpret_cast<Atom*>(storage->entries()), length_);
        return;
    }
    for (uint32_t i = 0; i < length_; ++i)
        release(i);
    std::memset(storage->entries(), 0, size_t(length_) * kEntrySize);
}

void TracedList::clear()
{
    check();
    releaseAll();
    setLengthAndGuard(0);
    if (storage->capacity() > kMinListCapacity)
        replaceStorage(kMinListCapacity);
}

void TracedList::setLength(uint32_t newLength)
{
    check();
    if (newLength > kMaxListLength)
        listTooLarge();
    if (newLength == length_)
        return;
    if (newLength > storage->capacity())
        replaceStorage(grownCapacity(newLength, 0));
    uint32_t low = newLength < length_ ? newLength : length_;
    uint32_t high = newLength < length_ ? length_ : newLength;
    if (kind == kAtom) {
        atomClearRangeRC(reinterpret_cast<Atom*>(&storage->entries()[low]), high - low);
    } else {
        for (uint32_t i = low; i < high; ++i)
            release(i);
    }
    setLengthAndGuard(newLength);
}

void TracedList::setCapacity(uint32_t newCapacity)
{
    check();
    if (newCapacity < kMinListCapacity)
        newCapacity = kMinListCapacity;
    if (newCapacity == storage->capacity())
        return;
    replaceStorage(newCapacity);
}

void TracedList::reverse()
{
    check();
    if (length_ < 2)
        return;
    collector()->reverseSlots(storage->container(), offsetInContainer(storage) + offsetOf(0), length_);
}

void TracedList::splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const uint64_t* values)
{
    check();
    uint32_t oldLength = length_;
    if (insertCount > deleteCount)
        ensureRoom(oldLength, insertCount - deleteCount);
    if (insertCount < deleteCount) {
        for (uint32_t i = index + insertCount; i < index + deleteCount; ++i)
            release(i);
        shift(index + insertCount, index + deleteCount, oldLength - index - deleteCount);
    } else if (insertCount > deleteCount) {
        shift(index + insertCount - deleteCount, index, oldLength - index);
    }
    setLengthAndGuard(oldLength + insertCount - deleteCount);
    for (uint32_t k = 0; k < insertCount; ++k)
        store(index + k, values ? values[k] : 0);
}

void TracedList::splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const TracedList& other,
                        uint32_t otherStart)
{
    other.check();
    // The source may be this list; copy the values before anything moves.
    gc::GC::ScratchMark mark;
    auto* values = static_cast<uint64_t*>(collector()->scratchPush(size_t(insertCount) * kEntrySize, mark));
    for (uint32_t k = 0; k < insertCount; ++k)
        values[k] = other.read(otherStart + k);
    splice(index, insertCount, deleteCount, values);
    collector()->scratchPopTo(mark);
}

void TracedList::addAll(const TracedList& other)
{
    other.check();
    check();
    uint32_t count = other.length_;
    ensureRoom(length_, count);
    uint32_t start = length_;
    setLengthAndGuard(start + count);
    for (uint32_t i = 0; i < count; ++i)
        storeFresh(start + i, other.read(i));
}

uint32_t TracedList::compact()
{
    check();
    uint32_t kept = 0;
    for (uint32_t j = 0; j < length_; ++j) {
        uint64_t target = read(j);
        if (!target)
            continue;
        if (kept < j)
            store(kept, target);
        ++kept;
    }
    uint32_t removed = length_ - kept;
    if (removed) {
        std::memset(&storage->entries()[kept], 0, size_t(removed) * kEntrySize);
        setLengthAndGuard(kept);
    }
    return removed;
}

void TracedList::destroy()
{
    if (!storage)
        return;
    gc::GC* owner = collector();
    if (gc::AllocationProfiler* profiler = owner->allocationProfiler())
        profiler->recordRelease(this, 0);
    check();
    releaseAll();
    storage->guard = listCookie();
    storage = nullptr;
    length_ = 0;
}

void TracedList::setRawLength(uint32_t newLength)
{
    length_ = newLength;
    storage->guard = newLength ^ listCookie();
}

// An area is traced with its owner.
void TracedList::gcTrace(gc::GC* collector) const
{
    if (!isInArea())
        collector->traceGCPointer(storage);
}

} // namespace vm
