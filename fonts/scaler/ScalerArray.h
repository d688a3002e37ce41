#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;

// A growable list of fixed-size elements. Failures land in the owner's error cell and leave the
// array usable, so a caller runs a whole sequence and tests the cell once.
struct ScalerArray
{
    EngineAllocator* allocator;
    EngineError* error;
    uint64_t elementSize;
    uint64_t capacity;
    // Glyph-sized lists stay small and are reused, so growth is linear.
    uint64_t growthStep;
    uint64_t countValue;
    uint64_t byteSize;
    uint8_t* block;

    void init(EngineAllocator* allocator, EngineError* error, uint64_t elementSize);
    void release();
    bool reserve(uint64_t n);
    void setCount(uint64_t n);
    void clear() { countValue = 0; }
    uint64_t count() const { return countValue; }
    void* data() { return block; }
    // A bad index records the error and yields element 0; check the cell before trusting it.
    void* at(uint64_t i);
    void append(const void* element);
    void insertAt(uint64_t i, const void* element);
    void removeAt(uint64_t i);

    template <typename T>
    T* item(uint64_t i)
    {
        return static_cast<T*>(at(i));
    }
};

} // namespace fonts
