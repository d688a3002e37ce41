#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace diag {

// Object addresses to a word, for the samplers' objects: every death while sampling looks one
// up, and objects come and go in runs. Linear probing from a multiplicative hash; a removal
// shifts the entries after it back, so that no tombstones lengthen the probes of that churn. No
// null key and no value 0.
class SampledAddressTable
{
public:
    static constexpr size_t kInitialCapacity = 1024;

    SampledAddressTable() { clear(); }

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
    void put(const void* key, uintptr_t value);
    // The value it held, 0 when absent.
    uintptr_t remove(const void* key);
    void clear();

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
    void resize(size_t capacity);

    std::vector<Entry> entries_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
};

} // namespace diag
