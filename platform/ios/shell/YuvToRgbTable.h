#pragma once

#include <cstdint>

namespace platform {

// YUV to RGB by table for one colour matrix (0 BT.601, 1 BT.709, 2 SMPTE 240M, 3 FCC) and range:
// video range scales luma by 255/219 after taking 16 off and chroma by 255/224.
class YuvToRgbTable
{
public:
    YuvToRgbTable() { build(0, false); }

    void build(int32_t matrixIndex, bool fullRange);
    int32_t matrixIndex() const { return matrixIndex_; }
    bool fullRange() const { return fullRange_; }

    // Rows first..end of a 4:2:0 picture into 32-bit B, G, R, A pixels (opaque); width is even.
    void convertRows(const uint8_t* const planes[3], int32_t strideY, int32_t strideUV, uint8_t* pixels, int32_t rowBytes, int32_t width,
                     int32_t first, int32_t end) const;

private:
    static constexpr int kShift = 16;
    int32_t matrixIndex_ = -1;
    bool fullRange_ = false;
    int32_t luma_[256];
    int32_t redFromV_[256];
    int32_t greenFromU_[256];
    int32_t greenFromV_[256];
    int32_t blueFromU_[256];
};

} // namespace platform
