#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::host {

// Camera frames of a capture driver turned into 32-bit BGRA rows (alpha 0xFF). Each answers false
// when the frame is shorter than its size says or does not decode; the rows then hold no frame.

// Packed 4:2:2 (Y0 U Y1 V) in the studio range of BT.601, as capture drivers deliver it.
bool yuyvToBgra(const uint8_t* source, size_t bytesUsed, int32_t width, int32_t height, int32_t bytesPerLine, uint8_t* destination,
                int32_t destinationStride);
// A motion-JPEG frame (its Huffman tables may be missing) of exactly width x height.
bool mjpegToBgra(const uint8_t* source, size_t bytesUsed, int32_t width, int32_t height, uint8_t* destination, int32_t destinationStride);

} // namespace platform::host
