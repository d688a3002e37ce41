#pragma once

#include <cstdint>

namespace gc {

// Pointer-sized keys to pointer values, open addressing, memory from the system allocator
// (never traced). Keys 0 (empty) and 1 (deleted) cannot be stored.
class PointerHashTable
{
public:
    static constexpr uint32_t kMinimumCapacity = 16;

    struct Entry
    {
        void* value;
        uintptr_t key;
    };

    PointerHashTable();
    ~PointerHashTable();
    PointerHashTable(const PointerHashTable&) = delete;
    PointerHashTable& operator=(const PointerHashTable&) = delete;

    // The slot holding the key, or the first empty slot on its probe path.
    uint32_t findSlot(uintptr_t key) const;
    // The value stored for the key, or null.
    void* get(uintptr_t key) const;
    bool contains(uintptr_t key) const;
    void put(uintptr_t key, void* value);
    // The removed value, or null when absent.
    void* remove(uintptr_t key, bool allowShrink = true);
    void rehash(bool shrinkRequest);

    uint32_t capacity() const { return capacity_; }
    uint32_t used() const { return used_; }
    uint32_t deleted() const { return deleted_; }
    uint32_t count() const { return used_ - deleted_; }

    // Iteration in slot order over the live entries.
    const Entry& slot(uint32_t index) const { return entries_[index]; }
    static bool isLive(const Entry& entry) { return entry.key > 1; }

private:
    uint32_t hash(uintptr_t key) const
    {
        return uint32_t(((key << 29) ^ (key >> 3)) & (capacity_ - 1));
    }
    bool hasArray() const;

    Entry* entries_;
    uint32_t capacity_;
    uint32_t used_ = 0;
    uint32_t deleted_ = 0;
};

} // namespace gc
