#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FontTable;

// Advances and side bearings of "hmtx" or "vmtx"; glyphs past the long metrics share the last
// advance.
struct AdvanceMetrics
{
    EngineAllocator* allocator;
    FontTable* table; // borrowed from the face
    uint16_t longMetricCount;
    uint16_t lastAdvance;

    static AdvanceMetrics* create(EngineAllocator* allocator, EngineError* error, FontTable* table, uint32_t count);
    static void destroy(AdvanceMetrics* metrics);
    uint32_t advance(EngineError* error, uint32_t glyph);
    int32_t sideBearing(EngineError* error, uint32_t glyph);
};

} // namespace fonts
