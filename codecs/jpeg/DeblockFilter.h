#pragma once

#include <cstdint>

namespace codecs {

// Smooths the 8x8 block edges of one plane of stride x rows samples (both multiples of 8) in two
// passes through a work buffer of the same size: across vertical edges, then across horizontal ones.
// The strength is the 8.8-scaled sum of the plane's quantisation table.
void deblockPlane(int32_t stride, int32_t blocksAcross, int32_t blocksDown, uint8_t* plane, uint8_t* work,
                  int32_t strength);

}  // namespace codecs
