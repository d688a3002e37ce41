#pragma once

#include <cstdint>
#include <vector>

namespace stage3d {

class TextureResource;

// Converts pixels of one texture format into another for an upload; false for a pair without a
// conversion. Block formats are compressed at run time, by the texture's chosen subformat.
bool convertPixels(const TextureResource& texture, const uint8_t* source, int32_t sourceFormat, int32_t sourceRowBytes,
                   int32_t width, int32_t height, int32_t targetFormat, std::vector<uint8_t>& converted, int32_t& rowBytes);

// Copies rows into a larger allocation, zeroing the padding after each row and the padding rows;
// with swapRedBlue, 32-bit pixels have bytes 0 and 2 exchanged (bgra to rgba).
void copyRows(const uint8_t* source, int32_t bytesPerPixel, int32_t sourceStride, int32_t destinationStride, int32_t pixelsPerRow,
              int32_t rows, int32_t paddingPixels, int32_t paddingRows, uint8_t* destination, bool swapRedBlue);

// The half float of a value between 1/255 and 1: the low mantissa bits are cut, not rounded.
uint16_t truncatedHalf(float value);

} // namespace stage3d
