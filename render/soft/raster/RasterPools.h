#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace display {
struct RColor;
}

namespace render {

using display::RColor;

// The coverage record of one stretch of a pixel row (items of RRunAllocator). The stacks of its
// recorded sub-scanlines follow the header: factor × maxStackSlots fill pointers.
struct RRun {
    static constexpr int32_t maxStackSlots = 24;

    RRun* next;
    int32_t x0;
    int32_t x1;
    int32_t rowCount;
    uint8_t anyNonSolid;
    uint8_t stacksDiffer;
    uint8_t needsComposite;
    uint8_t special;
    uint8_t depth[16];

    RColor** stack(int32_t index) { return reinterpret_cast<RColor**>(this + 1) + index * maxStackSlots; }
    static std::size_t sizeFor(int32_t factor) { return sizeof(RRun) + sizeof(RColor*) * maxStackSlots * std::size_t(factor); }
};

// What one sub-scanline of a pixel row shows over one stretch: the stretch ends at x1 and begins where
// the sub-scanline's previous segment ended (the first at the clip's left). Its stack of fills, top
// first, lies in the row's stack store from stackAt; a depth of 0 shows nothing.
struct RowSegment {
    static constexpr uint8_t anyNonSolid = 1;
    static constexpr uint8_t needsComposite = 2;
    static constexpr uint8_t special = 4;

    int32_t x1;
    int32_t stackAt;
    uint8_t depth;
    uint8_t flags;
};

// A stretch of a pixel row over which no sub-scanline's stack changes: the row's segments merged at
// resolution. Its recorded stacks are those of the sub-scanlines that showed something, in order.
struct RowRun {
    int32_t x0;
    int32_t x1;
    int32_t rowCount;
    uint8_t anyNonSolid;
    uint8_t stacksDiffer;
    uint8_t needsComposite;
    uint8_t special;
    uint8_t depth[16];
    RColor** stacks[16];

    RColor** stack(int32_t index) const { return stacks[index]; }
};

// A pool of equal items in blocks; the block table doubles when full. Nothing is freed item by item:
// the pass rewinds the pool.
class BlockPool {
 public:
    BlockPool(std::size_t itemSize, int32_t itemsPerBlock);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Null when no block can be had. Runs are split this way at every segment end: the common case
    // stays inline.
    void* alloc()
    {
        if (used_ < itemsPerBlock_)
            return current_ + std::size_t(used_++) * itemSize_;
        return nextBlock();
    }
    void* nextBlock();
    void reset();
    int32_t blockCount() const;

 private:
    int32_t used_;
    int32_t itemsPerBlock_;
    uint8_t* current_ = nullptr;
    uint8_t** table_ = nullptr;
    int32_t index_ = -1;
    int32_t capacity_ = 0;
    std::size_t itemSize_;
};

class RRunAllocator final : public BlockPool {
 public:
    explicit RRunAllocator(int32_t factor) : BlockPool(RRun::sizeFor(factor), 282), factor_(factor) {}
    int32_t factor() const { return factor_; }
    RRun* allocRun() { return static_cast<RRun*>(alloc()); }

 private:
    int32_t factor_;
};

struct RActiveEdge;

class RActiveEdgeAllocator final : public BlockPool {
 public:
    RActiveEdgeAllocator();
    RActiveEdge* allocEdge() { return static_cast<RActiveEdge*>(alloc()); }
};

// Bump allocation of short-lived records of any size, rounded up to 8 bytes.
class TempAlloc {
 public:
    static constexpr std::size_t blockBytes = 65536;

    TempAlloc();
    ~TempAlloc();
    TempAlloc(const TempAlloc&) = delete;
    TempAlloc& operator=(const TempAlloc&) = delete;

    void* alloc(std::size_t size);
    void reset();
    int32_t blockCount() const;

 private:
    struct Block {
        uint8_t* memory;
        std::size_t size;
    };
    bool moveToNextBlock(std::size_t request);

    std::size_t used_ = 0;
    Block* table_ = nullptr;
    int32_t index_ = -1;
    int32_t capacity_ = 0;
};

// The pools of the 16 thread slots (0 the calling thread, 1 to 15 background jobs), owned by whoever
// owns the contexts that paint.
class RasterPoolSet {
 public:
    static constexpr int32_t slotCount = 16;

    struct Slot {
        std::unique_ptr<RRunAllocator> runs;
        std::unique_ptr<RActiveEdgeAllocator> edges;
        std::unique_ptr<TempAlloc> temp;
    };

    RasterPoolSet();
    ~RasterPoolSet();

    // Creates the slot's pools on first use and remakes the run pool when the factor changed.
    Slot& get(int32_t slot, int32_t factor);

 private:
    Slot slots_[slotCount];
};

} // namespace render
