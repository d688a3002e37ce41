#pragma once

#include "display/render/LanePixel.h"

#include <cstdint>

namespace display {

class SBitmapCore;

// A smoothed bitmap fill as the sampler sees it: source steps per destination pixel (dx, dy) and per
// destination row (ex, ey) in 16.16, and the fill owner's flag that counts transparent pixels in.
struct SamplingContext {
    int32_t dx = 0x10000;
    int32_t dy = 0;
    int32_t ex = 0;
    int32_t ey = 0x10000;
    bool countTransparent = false;
};

// The colour of the bitmap at the 16.16 source position: bilinear between four pixels unless the fill
// shrinks the bitmap, then the average over the pixels one destination pixel covers.
LanePixel sampleSmoothed(SBitmapCore& bitmap, int32_t x, int32_t y, const SamplingContext& context);

} // namespace display
