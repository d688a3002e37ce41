#include "gc/PointerHashTable.h"

#include "gc/GCHeap.h"

namespace gc {

namespace {

// Shared by every table that has not stored anything yet; never written.
PointerHashTable::Entry emptyEntries[PointerHashTable::kMinimumCapacity] = {};

} // namespace

PointerHashTable::PointerHashTable() : entries_(emptyEntries), capacity_(kMinimumCapacity)
{
}

PointerHashTable::~PointerHashTable()
{
    if (hasArray())
        GCHeap::systemFree(entries_);
}

bool PointerHashTable::hasArray() const
{
    return entries_ != emptyEntries;
}

uint32_t PointerHashTable::findSlot(uintptr_t key) const
{
    const uint32_t mask = capacity_ - 1;
    uint32_t slot = hash(key);
    for (uint32_t step = 1; entries_[slot].key != key && entries_[slot].key != 0; ++step)
        slot = (slot + step) & mask;
    return slot;
}

void* PointerHashTable::get(uintptr_t key) const
{
    const Entry& entry = entries_[findSlot(key)];
    return entry.key == key ? entry.value : nullptr;
}

bool PointerHashTable::contains(uintptr_t key) const
{
    return entries_[findSlot(key)].key == key;
}

void PointerHashTable::put(uintptr_t key, void* value)
{
    const uint32_t mask = capacity_ - 1;
    uint32_t slot = hash(key);
    uint32_t firstDeleted = UINT32_MAX;
    for (uint32_t step = 1;; ++step) {
        uintptr_t found = entries_[slot].key;
        if (found == key) {
            entries_[slot].value = value;
            return;
        }
        if (found == 0)
            break;
        if (found == 1 && firstDeleted == UINT32_MAX)
            firstDeleted = slot;
        slot = (slot + step) & mask;
    }
    if (firstDeleted != UINT32_MAX) {
        --deleted_;
        entries_[firstDeleted] = Entry{value, key};
        return;
    }
    if (4 * uint64_t(used_) >= 3 * uint64_t(capacity_) || !hasArray()) {
        rehash(false);
        slot = findSlot(key);
    }
    ++used_;
    entries_[slot] = Entry{value, key};
}

void* PointerHashTable::remove(uintptr_t key, bool allowShrink)
{
    uint32_t slot = findSlot(key);
    if (entries_[slot].key != key)
        return nullptr;
    void* value = entries_[slot].value;
    entries_[slot] = Entry{nullptr, 1};
    ++deleted_;
    if (allowShrink && 5 * uint64_t(used_ - deleted_) < capacity_)
        rehash(true);
    return value;
}

void PointerHashTable::rehash(bool shrinkRequest)
{
    if (shrinkRequest) {
        GCHeap* heap = GCHeap::instance();
        if (heap && heap->status() == HeapStatus::abort)
            return;
    }
    uint32_t live = used_ - deleted_;
    uint32_t newCapacity = capacity_;
    if (capacity_ < 2 * uint64_t(live))
        newCapacity = capacity_ * 2;
    else if (5 * uint64_t(live) < capacity_ && capacity_ > kMinimumCapacity && hasArray())
        newCapacity = capacity_ / 2;
    uint64_t bytes = uint64_t(newCapacity) * sizeof(Entry);
    if (bytes > UINT32_MAX)
        GCHeap::abortObjectTooLarge();
    Entry* fresh = static_cast<Entry*>(
        GCHeap::systemAlloc(size_t(bytes), GCHeap::kSystemZero | (shrinkRequest ? uint32_t(GCHeap::kSystemMayFail) : 0u)));
    if (!fresh)
        return;
    Entry* old = entries_;
    uint32_t oldCapacity = capacity_;
    entries_ = fresh;
    capacity_ = newCapacity;
    for (uint32_t index = 0; index < oldCapacity; ++index) {
        if (isLive(old[index]))
            entries_[findSlot(old[index].key)] = old[index];
    }
    used_ = live;
    deleted_ = 0;
    if (old != emptyEntries)
        GCHeap::systemFree(old);
}

} // namespace gc
