#pragma once

#include "display/Geometry.h"

#include <cstdint>

namespace display {
class SBitmapCore;
struct ColorTransform;
}

namespace render {

using display::SBitmapCore;
class BitmapSurface;
struct RasterServices;

// Where a blit reads: a surface, or a bitmap core whose bits stay locked until release.
struct BlitSource {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    BitmapSurface* surface = nullptr;
    SBitmapCore* core = nullptr;

    static BlitSource fromSurface(BitmapSurface& surface);
    static BlitSource fromCore(SBitmapCore& core, bool forWrite);
    void release();
};

uint8_t* surfacePixelAddress(BitmapSurface& surface, const display::SRECT& rect, int32_t* stride);
uint8_t* coreBitsAddress(SBitmapCore& core, const display::SRECT& rect, int32_t* stride);

// Clips a copy of sourceRect placed at destinationPoint against both surfaces; false when nothing is left.
bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
                   const display::SRECT& sourceRect, display::SPOINT destinationPoint, display::SRECT& outSource,
                   display::SRECT& outDestination);
bool alignAlphaRects(display::SRECT& source, display::SRECT& destination, display::SRECT& alphaSource,
                     display::SRECT& alpha);
bool clipRectPair(int32_t width, int32_t height, BitmapSurface& surface, display::SRECT& rect, display::SRECT& paired);

// Copies or composites a rectangle into the destination, optionally through an alpha surface.
// Large blits are banded over the services' background threads.
void blitSurface(BlitSource& source, BitmapSurface& destination, const display::SRECT& sourceRect,
                 display::SPOINT destinationPoint, BitmapSurface* alphaSurface, const display::SPOINT* alphaPoint,
                 bool copy, display::SRECT* changed, const RasterServices* services = nullptr);
void multiplyByAlpha(uint32_t* destination, const uint32_t* alpha, int32_t count);
// Premultiplied source over destination, per channel d·(256 - sA) >> 8.
uint32_t sourceOver(uint32_t source, uint32_t destination);
// The colour word is written unchanged (callers pass the stored, premultiplied form).
void fillSurfaceRect(BitmapSurface& surface, const display::SRECT& rect, uint32_t colour);
void scrollSurface(BitmapSurface& surface, int32_t dx, int32_t dy, int32_t height, int32_t width);
void applyColorTransform(BitmapSurface& surface, const display::SRECT& rect, const display::ColorTransform& transform,
                         const RasterServices* services = nullptr);

} // namespace render
