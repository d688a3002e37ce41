#pragma once

#include "gc/GCFinalizedObject.h"
#include "gc/ZeroCountTable.h"

#include <cstdint>

namespace gc {

// A collected object that also counts the references stored in collected objects, so that it can
// be freed early (by reaping the zero-count table) once nothing counts it and no stack points to it.
//
// Count word: bits 0-7 references + 1 (0: no longer counted), 8-27 zero-count-table index while
// bit 31 is set, 28 kept by all counting, 29 pinned during a reap, 30 sticky, 31 in the table.
class RCObject : public GCFinalizedObject
{
public:
    static constexpr uint32_t kCountMask = 0xFF;
    static constexpr uint32_t kIndexShift = 8;
    static constexpr uint32_t kIndexMask = 0x0FFFFF00;
    static constexpr uint32_t kKeptBit = 1u << 28;
    static constexpr uint32_t kPinnedBit = 1u << 29;
    static constexpr uint32_t kStickyBit = 1u << 30;
    static constexpr uint32_t kInTableBit = 1u << 31;

    // A new object starts at zero references, in the table.
    RCObject() : RCObject(GC::collectorOf(this)) {}
    // For a maker that already holds the collector of the object's page.
    explicit RCObject(GC* owner) : composite_(1)
    {
        enterZeroCountTable(owner->zeroCountTable());
        if (owner->allocationProfiler())
            reportToProfiler();
    }
    ~RCObject() override
    {
        if (composite_ & kInTableBit)
            removeFromZeroCountTable();
        // A destroyed object keeps its memory until the sweep, and destructors that run after the
        // pause may still drop counts on it: the zero word is what tells them it is no longer
        // counted. A plain store here is one the compiler may drop, as the object's lifetime ends.
        __atomic_store_n(&composite_, 0u, __ATOMIC_RELAXED);
    }

    static void* operator new(size_t size, GC* collector, int flags = GC::kContainsPointers)
    {
        return collector->alloc(size, flags | GC::kReferenceCounted | GC::kFinalize);
    }
    static void operator delete(void* object) { GC::freeObject(object); }
    static void operator delete(void* object, GC*, int) { GC::freeObject(object); }

    void incrementRef()
    {
        uint32_t word = composite_;
        if (word == 0 || (word & kStickyBit))
            return;
        word += 1;
        if ((word & kCountMask) == kCountMask) {
            composite_ = word | kStickyBit;
            return;
        }
        composite_ = word;
        if (word & kInTableBit)
            removeFromZeroCountTable();
    }

    void decrementRef()
    {
        uint32_t word = composite_;
        if (word == 0 || (word & kStickyBit) || (word & kCountMask) == 1)
            return;
        composite_ = word - 1;
        if ((word & kCountMask) == 2)
            enterZeroCountTable(GC::collectorOf(this)->zeroCountTable());
    }

    // As decrementRef; while a reap runs, the count is lowered a few drops later (see
    // ZeroCountTable::DelayedDrops).
    void dropRef();
    // The same, with the drops of the reap that runs.
    void dropRef(ZeroCountTable::DelayedDrops& drops);

    // Decrements the object in the slot (low three tag bits ignored, values below 8 are null) and
    // stores null; destructors of counted fields use it.
    static void clearSlot(uintptr_t* slot)
    {
        uintptr_t value = *slot;
        if (value >= 8)
            reinterpret_cast<RCObject*>(value & ~uintptr_t(7))->decrementRef();
        *slot = 0;
    }
    template <class T> static void clearSlot(T** slot) { clearSlot(reinterpret_cast<uintptr_t*>(slot)); }

    uint32_t refCount() const { return (composite_ & kCountMask) == 0 ? 0 : (composite_ & kCountMask) - 1; }
    bool isSticky() const { return composite_ & kStickyBit; }
    bool isPinned() const { return composite_ & kPinnedBit; }
    bool inZeroCountTable() const { return composite_ & kInTableBit; }
    uint32_t zeroCountIndex() const { return (composite_ & kIndexMask) >> kIndexShift; }
    uint32_t compositeWord() const { return composite_; }

private:
    friend class ZeroCountTable;

    void enterZeroCountTable(ZeroCountTable& table)
    {
        uint32_t index;
        if (table.append(this, index))
            composite_ = (composite_ & (kCountMask | kKeptBit | kStickyBit)) | (index << kIndexShift) | kInTableBit;
        else
            table.add(this);
    }
    void removeFromZeroCountTable()
    {
        GC::collectorOf(this)->zeroCountTable().clearEntry(this, zeroCountIndex());
        composite_ &= kCountMask | kKeptBit | kPinnedBit | kStickyBit;
    }
    void reportToProfiler();

    uint32_t composite_;
};

inline void RCObject::dropRef()
{
    if (ZeroCountTable::DelayedDrops* drops = ZeroCountTable::delayedDrops())
        dropRef(*drops);
    else
        decrementRef();
}

inline void RCObject::dropRef(ZeroCountTable::DelayedDrops& drops)
{
    // An object that dies here is destroyed soon after: the lines its destructor reads are fetched too.
    const char* lines = reinterpret_cast<const char*>(this);
    __builtin_prefetch(lines, 1);
    __builtin_prefetch(lines + 64, 1);
    __builtin_prefetch(lines + 128, 1);
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(this) & ~uintptr_t(4095)));
    RCObject*& slot = drops.objects[drops.next++ % ZeroCountTable::DelayedDrops::kSize];
    RCObject* due = slot;
    slot = this;
    if (due)
        due->decrementRef();
}

} // namespace gc
