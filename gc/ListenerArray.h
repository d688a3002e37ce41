#pragma once

#include <cstdint>

namespace gc {

// A growable array of pointers that tolerates removal while it is iterated. Not locked: the
// page heap guards its arrays with the heap lock.
class ListenerArray
{
public:
    ListenerArray() = default;
    ~ListenerArray();
    ListenerArray(const ListenerArray&) = delete;
    ListenerArray& operator=(const ListenerArray&) = delete;

    // Into the first hole, else at the end (growing by 4 slots). False when memory ran out.
    bool add(void* entry);
    // Clears the entry's slot; false when absent.
    bool remove(void* entry);
    void clear();
    bool contains(const void* entry) const;
    uint32_t count() const { return live_; }
    uint32_t capacity() const { return capacity_; }

    // Visits every entry once, starting at the array's cursor and wrapping around. Entries may
    // be removed meanwhile; holes are compacted only when no iteration is active.
    class Iteration
    {
    public:
        explicit Iteration(ListenerArray& array);
        ~Iteration();
        Iteration(const Iteration&) = delete;
        Iteration& operator=(const Iteration&) = delete;

        // The next entry, or null when every slot was visited.
        void* next();
        // Ends early: the next iteration starts after the last entry visited.
        void stopHere();

    private:
        ListenerArray& array_;
        uint32_t start_;
        uint32_t visited_ = 0;
        uint32_t lastSlot_ = UINT32_MAX;
    };

private:
    void compact();

    void** slots_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint32_t live_ = 0;
    bool hasHoles_ = false;
    uint32_t activeIterations_ = 0;
    uint32_t cursor_ = 0;
};

} // namespace gc
