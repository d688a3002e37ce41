#include "render/soft/raster/RasterPools.h"

#include "render/soft/raster/ActiveEdge.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace render {

BlockPool::BlockPool(std::size_t itemSize, int32_t itemsPerBlock)
    : used_(itemsPerBlock), itemsPerBlock_(itemsPerBlock), itemSize_((itemSize + 7) & ~std::size_t(7))
{
}

BlockPool::~BlockPool()
{
    for (int32_t i = 0; i < capacity_; ++i)
        std::free(table_[i]);
    std::free(table_);
}

void* BlockPool::nextBlock()
{
    int32_t next = index_ + 1;
    if (next >= capacity_) {
        int32_t grown = capacity_ == 0 ? 1024 : capacity_ * 2;
        auto* table = static_cast<uint8_t**>(std::realloc(table_, sizeof(uint8_t*) * std::size_t(grown)));
        if (!table)
            return nullptr;
        std::fill(table + capacity_, table + grown, nullptr);
        table_ = table;
        capacity_ = grown;
    }
    if (!table_[next]) {
        table_[next] = static_cast<uint8_t*>(std::malloc(itemSize_ * std::size_t(itemsPerBlock_)));
        if (!table_[next])
            return nullptr;
    }
    index_ = next;
    current_ = table_[next];
    used_ = 1;
    return current_;
}

void BlockPool::reset()
{
    // Blocks are taken in table order, so none lies past the current index.
    for (int32_t i = 1; i <= index_; ++i) {
        std::free(table_[i]);
        table_[i] = nullptr;
    }
    if (capacity_ > 0 && table_[0]) {
        current_ = table_[0];
        index_ = 0;
        used_ = 0;
    } else {
        current_ = nullptr;
        index_ = -1;
        used_ = itemsPerBlock_;
    }
}

int32_t BlockPool::blockCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < capacity_; ++i)
        n += table_[i] ? 1 : 0;
    return n;
}

RActiveEdgeAllocator::RActiveEdgeAllocator() : BlockPool(sizeof(RActiveEdge), 819) {}

TempAlloc::TempAlloc() = default;

TempAlloc::~TempAlloc()
{
    for (int32_t i = 0; i < capacity_; ++i)
        std::free(table_[i].memory);
    std::free(table_);
}

bool TempAlloc::moveToNextBlock(std::size_t request)
{
    int32_t next = index_ + 1;
    if (next >= capacity_) {
        // The table grows like the other pools' instead of running past its end.
        int32_t grown = capacity_ == 0 ? 1024 : capacity_ * 2;
        auto* table = static_cast<Block*>(std::realloc(table_, sizeof(Block) * std::size_t(grown)));
        if (!table)
            return false;
        std::fill(table + capacity_, table + grown, Block{nullptr, 0});
        table_ = table;
        capacity_ = grown;
    }
    Block& block = table_[next];
    if (block.memory && block.size < request) {
        std::free(block.memory);
        block = {nullptr, 0};
    }
    if (!block.memory) {
        std::size_t size = std::max(blockBytes, request);
        block.memory = static_cast<uint8_t*>(std::malloc(size));
        if (!block.memory)
            return false;
        block.size = size;
    }
    index_ = next;
    used_ = 0;
    return true;
}

void* TempAlloc::alloc(std::size_t size)
{
    if (size > (std::size_t(1) << 40))
        return nullptr;
    std::size_t rounded = (size + 7) & ~std::size_t(7);
    if (index_ < 0 || used_ + rounded > table_[index_].size) {
        if (!moveToNextBlock(rounded))
            return nullptr;
    }
    void* result = table_[index_].memory + used_;
    used_ += rounded;
    return result;
}

void TempAlloc::reset()
{
    for (int32_t i = 1; i <= index_; ++i) {
        std::free(table_[i].memory);
        table_[i] = {nullptr, 0};
    }
    if (capacity_ > 0 && table_[0].memory) {
        index_ = 0;
        used_ = 0;
    } else {
        index_ = -1;
        used_ = 0;
    }
}

int32_t TempAlloc::blockCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < capacity_; ++i)
        n += table_[i].memory ? 1 : 0;
    return n;
}

RasterPoolSet::RasterPoolSet() = default;
RasterPoolSet::~RasterPoolSet() = default;

RasterPoolSet::Slot& RasterPoolSet::get(int32_t slot, int32_t factor)
{
    Slot& s = slots_[std::clamp(slot, 0, slotCount - 1)];
    if (!s.runs || s.runs->factor() != factor)
        s.runs = std::make_unique<RRunAllocator>(factor);
    if (!s.edges)
        s.edges = std::make_unique<RActiveEdgeAllocator>();
    if (!s.temp)
        s.temp = std::make_unique<TempAlloc>();
    return s;
}

} // namespace render
