#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/scaler/OutlineSink.h"
#include "fonts/scaler/ScalerArray.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct GlyphOutline;
struct OutputAllocator;

// The sink that writes the caller's outline buffer, converting curves to the kind asked for.
// Elements go straight into the buffer; once it is full they spill into an own list and the
// buffer is grown once, at the end, to the exact size.
struct OutlineBuilder
{
    // 0: as the engine delivers them; 1 quadratic; 2 cubic; 3 lines only.
    enum Kind : int32_t {
        kNatural = 0,
        kQuadratic = 1,
        kCubic = 2,
        kLines = 3,
    };

    OutlineSink sink;
    EngineAllocator* allocator;
    EngineError* error;
    uint64_t capacity;
    uint32_t* cursor;
    uint32_t* end;
    bool overflowed;
    ScalerArray overflow; // 32-bit words
    GlyphOutline* outline;

    void init(EngineAllocator* allocator, EngineError* error);
    void begin(GlyphOutline* outline, int32_t kind);
    void write(const OutlineElement& element);
    void finish(OutputAllocator* output, GlyphOutline* outline);
    void release();
};

} // namespace fonts
