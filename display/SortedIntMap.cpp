#include "display/SortedIntMap.h"

#include "gc/GCHeap.h"

#include <cstring>

namespace display {

SortedIntMap::SortedIntMap(int32_t capacity)
{
    allocate(capacity > 0 ? capacity : 0);
}

SortedIntMap::~SortedIntMap()
{
    gc::GCHeap::freeIfNotNull(keys_);
    gc::GCHeap::freeIfNotNull(values_);
    capacity_ = 0;
    count_ = 0;
}

void SortedIntMap::allocate(int32_t capacity)
{
    if (uint64_t(capacity) * sizeof(uintptr_t) > 0xFFFFFFFFu)
        gc::GCHeap::abortObjectTooLarge();
    if (capacity == 0)
        return;
    // The heap's allocator: when memory runs out it asks the heap's listeners to release some
    // and tries again, then takes the out-of-memory abort; it never answers null.
    auto* keys = static_cast<int32_t*>(gc::GCHeap::systemAlloc(size_t(capacity) * sizeof(int32_t)));
    auto* values = static_cast<uintptr_t*>(gc::GCHeap::systemAlloc(size_t(capacity) * sizeof(uintptr_t)));
    if (count_) {
        std::memcpy(keys, keys_, size_t(count_) * sizeof(int32_t));
        std::memcpy(values, values_, size_t(count_) * sizeof(uintptr_t));
    }
    gc::GCHeap::freeIfNotNull(keys_);
    gc::GCHeap::freeIfNotNull(values_);
    keys_ = keys;
    values_ = values;
    capacity_ = capacity;
}

void SortedIntMap::grow()
{
    allocate(capacity_ == 0 ? 4 : capacity_ * 2);
}

int32_t SortedIntMap::find(int32_t key) const
{
    int32_t lo = 0;
    int32_t hi = count_ - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (keys_[mid] < key)
            lo = mid + 1;
        else if (keys_[mid] > key)
            hi = mid - 1;
        else
            return mid;
    }
    return ~lo;
}

uintptr_t SortedIntMap::put(int32_t key, uintptr_t value)
{
    if (count_ == 0 || key > keys_[count_ - 1]) {
        if (count_ == capacity_)
            grow();
        keys_[count_] = key;
        values_[count_] = value;
        ++count_;
        return 0;
    }
    const int32_t index = find(key);
    if (index >= 0) {
        const uintptr_t previous = values_[index];
        values_[index] = value;
        return previous;
    }
    if (count_ == capacity_)
        grow();
    const int32_t at = ~index;
    std::memmove(keys_ + at + 1, keys_ + at, size_t(count_ - at) * sizeof(int32_t));
    std::memmove(values_ + at + 1, values_ + at, size_t(count_ - at) * sizeof(uintptr_t));
    keys_[at] = key;
    values_[at] = value;
    ++count_;
    return 0;
}

int32_t SortedIntMap::keyAt(int32_t index) const
{
    return index >= 0 && index < count_ ? keys_[index] : -1;
}

uintptr_t SortedIntMap::valueAt(int32_t index) const
{
    return index >= 0 && index < count_ ? values_[index] : 0;
}

int32_t SortedIntMap::floorIndex(int32_t key) const
{
    const int32_t index = find(key);
    return index >= 0 ? index : ~index - 1;
}

int32_t SortedIntMap::ceilingIndex(int32_t key) const
{
    const int32_t index = find(key);
    return index >= 0 ? index : ~index;
}

} // namespace display
