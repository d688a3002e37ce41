#pragma once

#include <cstdint>

namespace render {

// One box of the repeated box blur: taps at offsets -w..w weigh c, the taps at ±(w + 1) weigh f,
// in steps of 1/c pixel; T is the total weight.
struct BoxBlurParameters {
    uint32_t half = 0;
    uint32_t span = 0;
    uint32_t shiftDivide = 0;
    uint32_t multiplier = 0;
    uint32_t initialWeight = 0;
    uint32_t resolutionShift = 0;
    uint32_t edgeWeight = 0;
    uint32_t edgeComplement = 0;
    uint32_t edgeWeightBit = 0;
    uint32_t edgeComplementBit = 0;
    int32_t middleCount = 0;
    uint32_t resolution = 0;
    uint32_t totalWeight = 0;
};

// False when a row of this length needs no blur at this amount (callers then only transpose).
bool computeBoxParameters(int32_t length, double amount, BoxBlurParameters& out);

// Blurs each of height rows of width premultiplied 32-bit pixels with passes box passes and writes row i
// as column i of the destination: pixel k of row i lands at byte offset k * destinationColumnStride + 4 * i.
// Rows are read at sourceRowStride bytes apart. False when the scratch rows cannot be had.
bool blurPixelRows(const uint8_t* source, int32_t sourceRowStride, uint8_t* destination,
                   int32_t destinationColumnStride, int32_t width, int32_t height, int32_t passes, double amount);
// The same for 8-bit values: value k of row i lands at k * destinationColumnStride + i. With a
// boxLength, the box is the one of rows that long, of which the rows given are windows.
bool blurAlphaRows(const uint8_t* source, int32_t sourceRowStride, uint8_t* destination,
                   int32_t destinationColumnStride, int32_t width, int32_t height, int32_t passes, double amount,
                   int32_t boxLength = 0);

} // namespace render
