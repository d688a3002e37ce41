#include "diagnostics/sampler/SampledAddressTable.h"

#include <bit>

namespace diag {

void SampledAddressTable::clear() { resize(kInitialCapacity); }

void SampledAddressTable::resize(size_t capacity)
{
    std::vector<Entry> old(capacity);
    old.swap(entries_);
    mask_ = capacity - 1;
    shift_ = unsigned(64 - std::countr_zero(capacity));
    count_ = 0;
    for (const Entry& entry : old) {
        if (entry.key)
            put(entry.key, entry.value);
    }
}

void SampledAddressTable::put(const void* key, uintptr_t value)
{
    size_t at = slotOf(key);
    for (; entries_[at].key; at = (at + 1) & mask_) {
        if (entries_[at].key == key) {
            entries_[at].value = value;
            return;
        }
    }
    if (2 * (count_ + 1) > entries_.size()) {
        resize(2 * entries_.size());
        put(key, value);
        return;
    }
    entries_[at] = Entry {key, value};
    ++count_;
}

uintptr_t SampledAddressTable::remove(const void* key)
{
    size_t hole = slotOf(key);
    for (; entries_[hole].key != key; hole = (hole + 1) & mask_) {
        if (!entries_[hole].key)
            return 0;
    }
    const uintptr_t value = entries_[hole].value;
    // Each later entry of the run moves into the hole unless its own slot lies after the hole.
    for (size_t next = (hole + 1) & mask_; entries_[next].key; next = (next + 1) & mask_) {
        const size_t home = slotOf(entries_[next].key);
        const bool stays = hole < next ? home > hole && home <= next : home > hole || home <= next;
        if (!stays) {
            entries_[hole] = entries_[next];
            hole = next;
        }
    }
    entries_[hole] = Entry();
    --count_;
    // Fewer than a fifth of the slots used: half of them do.
    if (entries_.size() > kInitialCapacity && 5 * count_ < entries_.size())
        resize(entries_.size() / 2);
    return value;
}

} // namespace diag
