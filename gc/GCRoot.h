#pragma once

#include <cstddef>
#include <cstdint>

namespace gc {

class GC;

// Memory the collector treats as live: the whole allocated block of the native object that embeds
// the root, an explicit range, or (exact roots) whatever the root's own tracer reports.
class GCRoot
{
public:
    enum ExactTag { kExact };
    enum StackMemoryTag { kStackMemory };

    // Registers the allocated block (from the heap's manual allocator) that contains this root.
    explicit GCRoot(GC* collector);
    GCRoot(GC* collector, const void* start, size_t size);
    GCRoot(GC* collector, ExactTag);
    // A scratch-stack segment or a stack range, scanned with interior pointers allowed.
    GCRoot(GC* collector, StackMemoryTag, const void* start, size_t size);

    // Exact roots report their pointers here; true means more work remains at cursor + 1.
    virtual bool gcTrace(GC* collector, size_t cursor);
    virtual ~GCRoot();
    virtual size_t rangeSize() const;

    GCRoot(const GCRoot&) = delete;
    GCRoot& operator=(const GCRoot&) = delete;

    void setRange(const void* start, size_t size);
    GC* collector() const { return collector_; }
    const void* start() const { return start_; }
    size_t size() const { return static_cast<size_t>(sizeWord_ & ~uint64_t(kFlagMask)); }
    bool isExact() const { return sizeWord_ & kExactFlag; }
    bool isStackMemory() const { return sizeWord_ & kStackMemoryFlag; }

private:
    friend class GC;

    static constexpr uint64_t kStackMemoryFlag = 1;
    static constexpr uint64_t kExactFlag = 2;
    static constexpr uint64_t kFlagMask = 7;

    void registerWithCollector();

    GC* collector_;
    GCRoot* next_ = nullptr;
    GCRoot* prev_ = nullptr;
    const void* start_ = nullptr;
    uint64_t sizeWord_ = 0;
    uint64_t* itemPosition_ = nullptr;
};

} // namespace gc
