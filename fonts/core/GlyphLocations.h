#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FontTable;

struct GlyphBounds
{
    int32_t xMin, yMin, xMax, yMax;
};

// The "loca"/"glyf" pair; both readers belong to the face.
struct GlyphLocations
{
    EngineAllocator* allocator;
    FontTable* glyf;
    FontTable* loca;

    static GlyphLocations* create(EngineAllocator* allocator, EngineError* error, FontTable* loca, FontTable* glyf);
    static void destroy(GlyphLocations* locations);
    // All zero for an empty glyph.
    GlyphBounds glyphBounds(EngineError* error, bool longOffsets, uint32_t glyph);
};

} // namespace fonts
