#pragma once

#include <cstdint>

namespace fonts {

// The caller's outline record. Buffer words: an operation word (1 move, 2 line, 3 quadratic,
// 4 cubic) followed by its points as x, y pairs in 16.16; the current point is never written.
struct GlyphOutline
{
    int32_t xMin, yMin, xMax, yMax;
    int32_t advanceX, advanceY; // advance plus the transform's translation
    int32_t moveCount;
    int32_t lineCount;
    int32_t quadraticCount;
    int32_t cubicCount;
    uint64_t wordCount;
    uint64_t capacity; // bytes
    uint32_t* buffer;  // the caller's; the scaler grows it through the output allocator
};

// Grows the callers' outline and bitmap buffers. For bitmaps `bounds` holds left, top, right,
// bottom of the bitmap (pixels); for outlines it is null.
struct OutputAllocator
{
    void* (*reallocate)(OutputAllocator* allocator, void* block, uint64_t size, const int32_t* bounds);
};

} // namespace fonts
