#pragma once

#include <cstdint>

namespace fonts {

// The caller's coverage bitmap: rows from top to bottom, one byte per pixel (grey), three per
// pixel (subpixel) or one bit per pixel (monochrome, most significant bit first).
struct GlyphBitmap
{
    int32_t width;
    int32_t height;
    int32_t left; // including the integer part of the translation
    int32_t top;
    int32_t advanceX, advanceY; // 16.16, advance plus translation
    int32_t rowBytes;
    uint64_t capacity;
    uint8_t* buffer; // the caller's; the scaler grows it through the output allocator
};

} // namespace fonts
