#pragma once

#include <cstdint>

namespace media::sorenson {

inline uint8_t clampPixel(int32_t v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A plane of width x height samples inside a border on all four sides, 32-byte aligned and filled
// with 127; storage receives the block to free, the answer addresses sample (0, 0).
uint8_t* allocateBorderedPlane(int32_t width, int32_t height, int32_t border, uint8_t*& storage);
// Fills the border from the edge samples (corners from the corner samples).
void extendPlaneEdges(uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t border);

} // namespace media::sorenson
