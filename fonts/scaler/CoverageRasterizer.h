#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/scaler/OutlineSink.h"
#include "fonts/scaler/ScalerArray.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct GlyphBitmap;

// Turns a device-space outline into the exact area of each pixel inside it under the non-zero
// winding rule. Lines are cut at every pixel boundary on the way in, so each piece lies in one
// cell; a row is then rendered cell by cell from the winding its left neighbours leave.
struct CoverageRasterizer
{
    enum RenderMode : int32_t {
        kMonochrome = 0,
        kGrey = 1,
        kSubpixel = 2,
    };
    enum Flags : uint32_t {
        kHinting = 1,
        kStemDarkening = 2,
        kNoSubpixelFilter = 4,
        kLightSubpixelFilter = 8,
    };

    OutlineSink sink;
    EngineAllocator* allocator;
    EngineError* error;
    ScalerArray pieces; // CellPiece
    ScalerArray steps;  // scratch of render: the winding at the current column's left edge
    ScalerArray cuts;   // scratch of render: sub-row boundaries of one cell
    ScalerArray active; // scratch of render: pieces crossing one sub-row
    int32_t left, top, right, bottom;
    OutlinePoint current;
    OutlinePoint subpathStart;
    bool subpathOpen;

    void init(EngineAllocator* allocator, EngineError* error);
    void release();
    void reset();
    void finish();
    void padForSubpixels(int32_t renderMode, uint32_t flags);
    uint64_t bitmapSize() const;
    // Writes (bottom − top) rows of (right − left) bytes.
    void render(GlyphBitmap* bitmap);

    void addLine(OutlinePoint from, OutlinePoint to);
    void closeSubpath();
};

// In place on one row of subpixels; subpixels outside the row count as 0.
void applyLcdFilter5(uint8_t* row, int32_t width);
void applyLcdFilter3(uint8_t* row, int32_t width);
// Coverage bytes at or above the threshold become set bits; rows are packed in place and
// `rowBytes` becomes (width + 7) / 8.
void packMonochrome(GlyphBitmap* bitmap, int32_t threshold);

} // namespace fonts
