#pragma once

#include <cstdint>

namespace gc {

class GC;
class RCObject;
struct RegisterSpill;

// Reference-counted objects whose count dropped to zero. Reaping frees every entry still at zero
// that no stack word points into. Entry i lives in block i >> 9, slot i & 511.
class ZeroCountTable
{
public:
    static constexpr uint32_t kEntriesPerBlock = 512;
    static constexpr uint32_t kMaxEntries = 1048576;
    static constexpr uint32_t kBlockTableEntries = 2048;

    explicit ZeroCountTable(GC* collector);
    ~ZeroCountTable();

    ZeroCountTable(const ZeroCountTable&) = delete;
    ZeroCountTable& operator=(const ZeroCountTable&) = delete;

    // The common entry, inlined where counts drop to zero: an append to the current block.
    // False leaves the object to add(). Never taken while reaping or in sweep mode.
    bool append(RCObject* object, uint32_t& index)
    {
        if (top_ == limit_)
            return false;
        *top_++ = object;
        index = count_++;
        return true;
    }
    void add(RCObject* object);
    // Clears the entry at the index if it is still the object's (the caller updates its word).
    void clearEntry(const RCObject* object, uint32_t index)
    {
        if (index < count_ && blockTable_[index >> 9][index & 511] == object)
            blockTable_[index >> 9][index & 511] = nullptr;
        else if (reaping_)
            clearPinnedEntry(object, index);
    }
    void reap(bool scanStack);

    void enterSweepMode();
    void leaveSweepMode();
    void releaseSpareBlocks();
    // After an out-of-memory abort: leave sweep mode, drop the pinned area, clear reaping.
    void resetAfterAbort();

    // While a reap runs, the counts that destructors drop are lowered a few drops later: each
    // object is fetched when its count is dropped and read only when the count is lowered, so the
    // misses of a dying container's values overlap the work on the values and objects before them.
    struct DelayedDrops {
        static constexpr uint32_t kSize = 16;
        RCObject* objects[kSize] = {};
        uint32_t next = 0;
    };
    // The drops of the reap running on this thread; null when none runs.
    static DelayedDrops* delayedDrops() { return delayedDrops_; }

    bool reaping() const { return reaping_; }
    bool empty() const { return count_ == 0; }
    uint32_t entryCount() const { return count_; }

private:
    // Points top_ and limit_ at the room left in the current block, or closes the inline path.
    void syncAppendArea();
    void clearPinnedEntry(const RCObject* object, uint32_t index);
    RCObject** takeBlock();
    void giveBackBlock(RCObject** block);
    bool ensureBlockFor(uint32_t index);
    void pinStackReferences(bool scanStack);
    void reapEntries(uint32_t& objects, uint64_t& bytes);
    static void pinWord(GC* collector, uintptr_t value);
    // A pin holds for the reap whose scan found it: the objects the scan pinned are noted, and their
    // pins cleared when the reap ends, so that a counted one does not stay pinned into a later reap.
    void noteScanPin(RCObject* object);
    void clearScanPins();
    static void pinRange(GC* collector, const void* start, const void* end, void* context);
    static void* pinStackThunk(void* stackAddress, void* argument, RegisterSpill& spill);
    // Lowers every delayed count; false when none was waiting.
    bool lowerDelayedCounts();

    static inline thread_local DelayedDrops* delayedDrops_ = nullptr;

    RCObject** top_ = nullptr;
    RCObject** limit_ = nullptr;
    GC* collector_;
    RCObject*** blockTable_;
    uint32_t blockCount_ = 0;
    uint32_t count_ = 0;
    bool reaping_ = false;
    bool sweepMode_ = false;
    int32_t blockAllowance_ = 1;
    RCObject*** pinnedTable_;
    uint32_t pinnedBlockCount_ = 0;
    uint32_t pinnedCount_ = 0;
    RCObject** spareBlocks_ = nullptr;
    // Blocks of noted pins, the newest first; word 0 of each links the one before it, which is full.
    RCObject** scanPins_ = nullptr;
    uint32_t scanPinCount_ = 0;
    DelayedDrops drops_;
};

} // namespace gc
