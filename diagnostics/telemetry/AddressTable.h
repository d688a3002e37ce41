#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace diag {

// Object addresses to a word, for the samplers' objects and the telemetry writer's tables: every
// death while sampling looks one up, and objects come and go in runs. Linear probing from a
// multiplicative hash, at most half full; a removal shifts the entries after it back, so that no
// tombstones lengthen the probes of that churn. No null key and no value 0. Header-only, so that
// the sampler and the telemetry writer share it without linking each other.
class AddressTable
{
public:
    static constexpr size_t kInitialCapacity = 1024;

    // initialCapacity: a power of two, the size clear() returns to and removals shrink to at least.
    explicit AddressTable(size_t initialCapacity = kInitialCapacity) : initial_(initialCapacity) { resize(initial_); }

    // 0 when absent.
    uintptr_t get(const void* key) const
    {
        for (size_t at = slotOf(key);; at = (at + 1) & mask_) {
            const Entry& entry = entries_[at];
            if (entry.key == key)
                return entry.value;
            if (!entry.key)
                return 0;
        }
    }
    void put(const void* key, uintptr_t value)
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
    // The value it held, 0 when absent.
    uintptr_t remove(const void* key)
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
        if (entries_.size() > initial_ && 5 * count_ < entries_.size())
            resize(entries_.size() / 2);
        return value;
    }
    // Back to the initial size: a large batch grew the table once, later ones start small again.
    void clear()
    {
        if (count_ == 0 && entries_.size() == initial_)
            return;
        entries_.assign(initial_, Entry());
        setShape(initial_);
        count_ = 0;
    }

    size_t count() const { return count_; }
    size_t capacity() const { return entries_.size(); }
    // Changes the value of every entry through change(key, value); no entry is added or removed.
    template <typename Change>
    void rewriteValues(Change change)
    {
        for (Entry& entry : entries_) {
            if (entry.key)
                entry.value = change(entry.key, entry.value);
        }
    }

private:
    struct Entry {
        const void* key = nullptr;
        uintptr_t value = 0;
    };

    size_t slotOf(const void* key) const { return size_t((uintptr_t(key) * 0x9e3779b97f4a7c15ull) >> shift_); }
    void setShape(size_t capacity)
    {
        mask_ = capacity - 1;
        shift_ = unsigned(64 - std::countr_zero(capacity));
    }
    void resize(size_t capacity)
    {
        std::vector<Entry> old(capacity);
        old.swap(entries_);
        setShape(capacity);
        count_ = 0;
        for (const Entry& entry : old) {
            if (entry.key)
                put(entry.key, entry.value);
        }
    }

    std::vector<Entry> entries_;
    size_t initial_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
};

} // namespace diag
