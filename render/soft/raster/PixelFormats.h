#pragma once

#include "render/soft/raster/LanePixel.h"

#include <cstdint>

namespace display {
struct RColor;
}

namespace render {

class RasterContext;
using display::RColor;

enum PixelFormat : int32_t { FormatX555 = 0, FormatOpaque32 = 1, FormatAlpha32 = 2 };

enum BlendMode : uint8_t {
    BlendNormal = 1,
    BlendMultiply = 3,
    BlendScreen = 4,
    BlendLighten = 5,
    BlendDarken = 6,
    BlendDifference = 7,
    BlendAdd = 8,
    BlendSubtract = 9,
    BlendInvert = 10,
    BlendAlpha = 11,
    BlendErase = 12,
    BlendOverlay = 13,
    BlendHardLight = 14,
    BlendShader = 15,
};

// Writes lanes into the context's destination row; bit 0 of flags forces alpha 255 on 32-bit targets.
using WriteSpanProc = void (*)(RasterContext& context, int32_t x0, int32_t x1, const LanePixel* pixels, uint32_t flags);
using ReadSpanProc = void (*)(RasterContext& context, int32_t x0, int32_t x1, LanePixel* out);
using SolidSpanProc = void (*)(RColor& fill, int32_t x0, int32_t x1, bool opaque);

struct FormatRoutines {
    WriteSpanProc writeSpan = nullptr;
    ReadSpanProc readSpan = nullptr;
    SolidSpanProc solidSpan = nullptr;
};

// Routines of a target format; all null for a format without span routines.
FormatRoutines formatRoutines(int32_t format);

// Backdrops when the pass does not read the destination.
void whiteBackdrop(RasterContext& context, int32_t x0, int32_t x1, LanePixel* out);
void zeroBackdrop(RasterContext& context, int32_t x0, int32_t x1, LanePixel* out);

LanePixel unpackX555(uint16_t p);
uint16_t packX555(const LanePixel& p);
uint16_t packX555Dithered(const LanePixel& p, int32_t x, int32_t y);

void overSpan(const LanePixel* src, LanePixel* dst, int32_t count);
void overSolid(const LanePixel& colour, LanePixel* dst, int32_t count);
LanePixel blendPixel(const LanePixel& s, const LanePixel& d, uint8_t mode);
// Mode 15 is not handled here: the context hands it to its fill painter.
void blendSpan(const LanePixel* src, LanePixel* dst, int32_t count, uint8_t mode, bool singleSource);

void packPixels(const LanePixel* in, uint32_t* out, int32_t count);
void unpackPixels(const uint32_t* in, LanePixel* out, int32_t count);

// The one owner of the sRGB curve: the gradient ramps and the colour-space conversions reuse it.
float linearFromSrgb(float v);
float srgbFromLinear(float v);
LanePixel toLinearLight(const LanePixel& p);
// Averages a sum of 2^shift samples back into a gamma-encoded pixel.
LanePixel fromLinearLight(const LanePixel& sum, int shift);

// lrintf that saturates instead of overflowing (NaN gives 0).
int32_t roundToInt(float v);
int32_t roundToInt(double v);

} // namespace render
