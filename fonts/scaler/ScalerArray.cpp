#include "fonts/scaler/ScalerArray.h"

#include "fonts/core/EngineAllocator.h"

#include <cstring>

namespace fonts {

namespace {

constexpr uint64_t kGrowthStep = 10;
constexpr EngineModule kArrayModule = EngineModule::scaler;

// What `at` hands out for an empty array, so a caller that reads before checking the cell reads
// zeros instead of a null block.
alignas(16) uint8_t emptyElement[256];

} // namespace

void ScalerArray::init(EngineAllocator* owner, EngineError* cell, uint64_t size)
{
    allocator = owner;
    error = cell;
    elementSize = size;
    capacity = 0;
    growthStep = kGrowthStep;
    countValue = 0;
    byteSize = 0;
    block = nullptr;
}

void ScalerArray::release()
{
    if (block)
        allocator->free(allocator, block);
    block = nullptr;
    countValue = 0;
    capacity = 0;
    byteSize = 0;
}

bool ScalerArray::reserve(uint64_t n)
{
    if (n > (uint64_t{1} << 40) / (elementSize ? elementSize : 1)) {
        setEngineError(error, ErrorKind::outOfMemory, kArrayModule, 1);
        return false;
    }
    const uint64_t bytes = n * elementSize;
    void* grown = block ? allocator->reallocate(allocator, block, bytes) : allocator->allocate(allocator, bytes);
    if (!grown) {
        setEngineError(error, ErrorKind::outOfMemory, kArrayModule, 2);
        return false;
    }
    block = static_cast<uint8_t*>(grown);
    capacity = n;
    byteSize = bytes;
    return true;
}

void ScalerArray::setCount(uint64_t n)
{
    if (capacity < n && !reserve(n))
        return;
    countValue = n;
}

void* ScalerArray::at(uint64_t i)
{
    if (i >= countValue) {
        setEngineError(error, ErrorKind::indexOutOfRange, kArrayModule, 3);
        if (!block) {
            std::memset(emptyElement, 0, sizeof emptyElement);
            return emptyElement;
        }
        return block;
    }
    return block + i * elementSize;
}

void ScalerArray::append(const void* element)
{
    if (countValue == capacity && !reserve(countValue + growthStep))
        return;
    std::memcpy(block + countValue * elementSize, element, elementSize);
    ++countValue;
}

void ScalerArray::insertAt(uint64_t i, const void* element)
{
    if (i > countValue) {
        setEngineError(error, ErrorKind::indexOutOfRange, kArrayModule, 4);
        return;
    }
    if (countValue == capacity && !reserve(countValue + growthStep))
        return;
    uint8_t* slot = block + i * elementSize;
    std::memmove(slot + elementSize, slot, (countValue - i) * elementSize);
    std::memcpy(slot, element, elementSize);
    ++countValue;
}

void ScalerArray::removeAt(uint64_t i)
{
    if (i >= countValue) {
        setEngineError(error, ErrorKind::indexOutOfRange, kArrayModule, 5);
        return;
    }
    uint8_t* slot = block + i * elementSize;
    std::memmove(slot, slot + elementSize, (countValue - i - 1) * elementSize);
    --countValue;
}

} // namespace fonts
