#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FontTable;

// The usable horizontal subtables of "kern" (format 0 pairs, format 2 class arrays).
struct KernTable
{
    struct Subtable
    {
        int32_t format;
        int32_t start;
        int32_t dataOffset; // 0: unusable
        int32_t lastPairIndex;
    };

    EngineAllocator* allocator;
    FontTable* table; // borrowed from the face
    uint32_t subtableCount;
    Subtable* subtables;

    // Null when no subtable is usable (an error only for malformed data).
    static KernTable* create(EngineAllocator* allocator, EngineError* error, FontTable* table);
    static void destroy(KernTable* table);
    // The sum over usable subtables; y is always 0.
    void pairKerning(EngineError* error, uint32_t left, uint32_t right, int32_t* x, int32_t* y);
};

} // namespace fonts
