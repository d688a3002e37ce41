#pragma once

#include <cstdint>

namespace display {

// Ordered map from int32 keys to pointer-sized values in two parallel sorted arrays.
class SortedIntMap {
public:
    SortedIntMap() : SortedIntMap(1024) {}
    explicit SortedIntMap(int32_t capacity);
    ~SortedIntMap();
    SortedIntMap(const SortedIntMap&) = delete;
    SortedIntMap& operator=(const SortedIntMap&) = delete;

    void clear() { count_ = 0; }
    // Index of the key, or the one's complement of its insertion point.
    int32_t find(int32_t key) const;
    bool contains(int32_t key) const { return find(key) >= 0; }
    // Previous value of an existing key, else 0.
    uintptr_t put(int32_t key, uintptr_t value);
    int32_t keyAt(int32_t index) const;
    uintptr_t valueAt(int32_t index) const;
    int32_t size() const { return count_; }
    int32_t capacity() const { return capacity_; }
    int32_t floorIndex(int32_t key) const;
    int32_t ceilingIndex(int32_t key) const;

private:
    void allocate(int32_t capacity);
    void grow();

    int32_t* keys_ = nullptr;
    uintptr_t* values_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

} // namespace display
