#include "vm/core/UntracedList.h"

#include "vm/core/ListGuard.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <cstring>

namespace vm {

UntracedList::UntracedList(gc::GC* collector, uint32_t elementSize, uint32_t capacity, const void* source)
    : collector(collector)
    , elementSize(elementSize)
{
    replaceStorage(capacity < kMinListCapacity ? kMinListCapacity : capacity);
    if (source) {
        std::memcpy(entry(0), source, size_t(capacity) * elementSize);
        setLengthAndGuard(capacity);
    }
}

UntracedList::~UntracedList()
{
    destroy();
    collector = nullptr;
    capacity_ = 0;
    length_ = 0;
}

size_t UntracedList::blockSize(uint32_t capacity) const
{
    return (size_t(capacity) + 1) * elementSize;
}


void UntracedList::setLengthAndGuard(uint32_t newLength)
{
    if (newLength > kMaxListLength)
        listTooLarge();
    length_ = newLength;
    guard() = newLength ^ listCookie();
}

void UntracedList::replaceStorage(uint32_t newCapacity)
{
    uint32_t maxCapacity = elementSize == 4 ? 1073741822u : 536870910u;
    if (newCapacity < 1 || newCapacity > maxCapacity)
        listTooLarge();
    size_t size = blockSize(newCapacity);
    uint32_t kept = 0;
    if (storage) {
        check();
        kept = length_ < newCapacity ? length_ : newCapacity;
        if (collector)
            collector->removeExternalBytes(blockSize(capacity_), 1);
    }
    // Resized where it lies when the system can: a growing list neither copies its entries nor
    // faults its old pages in again.
    void* block = gc::GCHeap::systemRealloc(storage, size);
    if (collector)
        collector->addExternalBytes(size, 1);
    storage = block;
    capacity_ = newCapacity;
    setLengthAndGuard(kept);
}

void UntracedList::ensureRoom(uint32_t current, uint32_t extra)
{
    if (uint64_t(current) + extra > kMaxListLength)
        listTooLarge();
    if (uint64_t(current) + extra <= capacity_)
        return;
    replaceStorage(grownCapacity(current, extra));
}

uint64_t UntracedList::last() const
{
    return get(length() - 1);
}

void UntracedList::setGrowing(uint32_t index, uint64_t value)
{
    ensureRoom(index, 1);
    if (index > length_)
        std::memset(entry(length_), 0, size_t(index - length_) * elementSize);
    setLengthAndGuard(index + 1);
    store(index, value);
}

void UntracedList::addGrowing(uint64_t value)
{
    ensureRoom(length_, 1);
    store(length_, value);
    setLengthAndGuard(length_ + 1);
}

void UntracedList::insert(uint32_t index, uint64_t value, uint32_t count)
{
    check();
    ensureRoom(length_, count);
    if (index < length_)
        std::memmove(entry(index + count), entry(index), size_t(length_ - index) * elementSize);
    else
        index = length_;
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(entry(index + i), &value, elementSize);
    setLengthAndGuard(length_ + count);
}

int32_t UntracedList::indexOf(uint64_t value) const
{
    check();
    for (uint32_t i = 0; i < length_; ++i) {
        uint64_t candidate = 0;
        std::memcpy(&candidate, entry(i), elementSize);
        if (candidate == value)
            return int32_t(i);
    }
    return -1;
}

uint64_t UntracedList::removeAt(uint32_t index)
{
    uint64_t value = get(index);
    std::memmove(entry(index), entry(index + 1), size_t(length_ - index - 1) * elementSize);
    std::memset(entry(length_ - 1), 0, elementSize);
    setLengthAndGuard(length_ - 1);
    return value;
}

uint64_t UntracedList::removeLast()
{
    uint64_t value = get(length_ - 1);
    std::memset(entry(length_ - 1), 0, elementSize);
    setLengthAndGuard(length_ - 1);
    return value;
}

void UntracedList::clear()
{
    check();
    std::memset(entry(0), 0, size_t(length_) * elementSize);
    setLengthAndGuard(0);
    if (capacity_ > kMinListCapacity)
        replaceStorage(kMinListCapacity);
}

void UntracedList::splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const void* values)
{
    check();
    uint32_t oldLength = length_;
    if (insertCount > deleteCount)
        ensureRoom(oldLength, insertCount - deleteCount);
    if (insertCount != deleteCount)
        std::memmove(entry(index + insertCount), entry(index + deleteCount),
                     size_t(oldLength - index - deleteCount) * elementSize);
    if (values)
        std::memmove(entry(index), values, size_t(insertCount) * elementSize);
    else
        std::memset(entry(index), 0, size_t(insertCount) * elementSize);
    setLengthAndGuard(oldLength + insertCount - deleteCount);
}

void UntracedList::splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const UntracedList& other,
                          uint32_t otherStart)
{
    other.check();
    if (&other != this) {
        splice(index, insertCount, deleteCount, other.entry(otherStart));
        return;
    }
    // From itself: copy the values out before the entries move.
    size_t bytes = size_t(insertCount) * elementSize;
    void* copy = gc::GCHeap::systemAlloc(bytes ? bytes : 1);
    std::memcpy(copy, entry(otherStart), bytes);
    splice(index, insertCount, deleteCount, copy);
    gc::GCHeap::systemFree(copy);
}

void UntracedList::setLength(uint32_t newLength)
{
    check();
    if (newLength > kMaxListLength)
        listTooLarge();
    if (newLength == length_)
        return;
    if (newLength > capacity_)
        replaceStorage(grownCapacity(newLength, 0));
    uint32_t low = newLength < length_ ? newLength : length_;
    uint32_t high = newLength < length_ ? length_ : newLength;
    std::memset(entry(low), 0, size_t(high - low) * elementSize);
    setLengthAndGuard(newLength);
}

void UntracedList::setCapacity(uint32_t newCapacity)
{
    check();
    if (newCapacity < kMinListCapacity)
        newCapacity = kMinListCapacity;
    if (newCapacity != capacity_)
        replaceStorage(newCapacity);
}

void UntracedList::reverse()
{
    check();
    uint8_t swap[8];
    for (uint32_t i = 0; i < length_ / 2; ++i) {
        uint8_t* a = entry(i);
        uint8_t* b = entry(length_ - 1 - i);
        std::memcpy(swap, a, elementSize);
        std::memcpy(a, b, elementSize);
        std::memcpy(b, swap, elementSize);
    }
}

void UntracedList::setRawLength(uint32_t newLength)
{
    length_ = newLength;
    guard() = newLength ^ listCookie();
}

void UntracedList::destroy()
{
    if (!storage)
        return;
    if (collector) {
        if (gc::AllocationProfiler* profiler = collector->allocationProfiler())
            profiler->recordRelease(this, 0);
    }
    check();
    std::memset(entry(0), 0, size_t(length_) * elementSize);
    if (collector)
        collector->removeExternalBytes(blockSize(capacity_), 1);
    gc::GCHeap::systemFree(storage);
    storage = nullptr;
}

} // namespace vm
