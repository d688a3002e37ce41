#pragma once

#include <cstdint>

namespace media {

// YUV to RGB by table. Every word packs three 10-bit lanes (blue bits 0-9, green 10-19, red 20-29)
// whose two low bits are fraction; bits 10, 20 and 30 are guards that catch a lane leaving 0..255,
// so one addition converts a pixel and the clamp runs only when a guard is hit.
struct YuvToRgbTable
{
    uint32_t luma[256];
    uint32_t cr[256];
    uint32_t cb[256];
    // Luma offset, luma scale x 128, Cr to R, Cb to B, Cr to G, Cb to G (x 64), 128.
    uint32_t params[7];
    int32_t matrixId = -1;
    uint8_t fullRange = 0;
    // Each table's term as (clamped input x factor + bias) >> shift, found when configured where
    // that form gives every entry: the vector conversion computes the terms instead of looking them
    // up, and gives the same pixels.
    struct Term
    {
        int16_t factor = 0;
        int16_t bias = 0;
        int32_t shift = 0;
    };
    enum : int32_t { kLumaTerm, kCrRedTerm, kCrGreenTerm, kCbGreenTerm, kCbBlueTerm, kTerms };
    Term terms[kTerms];
    bool termsExact = false;

    // Matrix 0 (and any id outside 1-3) BT.601, 1 BT.709, 2 SMPTE 240M, 3 FCC.
    static YuvToRgbTable* create(int32_t matrixId, bool fullRange);
    static void destroy(YuvToRgbTable* table);
    void configure(int32_t matrixId, bool fullRange);

    uint32_t argb(uint8_t y, uint8_t cb, uint8_t cr) const;
};

// Caller memory that conversions write to (or the encoder reads from).
struct PixelBufferDesc
{
    enum : int32_t { kRgb24 = 2, kArgb32 = 3 };
    int32_t format = kArgb32;
    int32_t width = 0;
    int32_t height = 0;
    bool bottomUp = false;
    int32_t stride = 0;
    uint8_t* pixels = nullptr;
};

void yuv420ToArgb(const YuvToRgbTable& table, int32_t width, int32_t height, int32_t lumaStride, int32_t chromaStride,
                  const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, const PixelBufferDesc& target);
void yuva420ToArgb(const YuvToRgbTable& table, int32_t width, int32_t height, int32_t lumaStride, int32_t chromaStride,
                   int32_t alphaStride, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                   const PixelBufferDesc& target);
// Chroma as Cr, Cb byte pairs, Cb one byte past Cr.
void yuvInterleavedToArgb(const YuvToRgbTable& table, int32_t width, int32_t height, int32_t lumaStride,
                          int32_t chromaStride, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                          const PixelBufferDesc& target);

// x and y are 16.16; only their integer parts select the first pixel. Mode 4 gives 5-5-5, any other
// 5-6-5 with the lowest green bit 0.
void yuvRowToArgb(const YuvToRgbTable& table, int32_t lumaStride, int32_t chromaStride, const uint8_t* luma,
                  const uint8_t* cb, const uint8_t* cr, uint32_t* out, int32_t count, int32_t x, int32_t y);
void yuvPixelToArgb(const YuvToRgbTable& table, int32_t lumaStride, int32_t chromaStride, const uint8_t* luma,
                    const uint8_t* cb, const uint8_t* cr, uint32_t* out, int32_t x, int32_t y);
void yuvRowTo16(const YuvToRgbTable& table, int32_t lumaStride, int32_t chromaStride, const uint8_t* luma,
                const uint8_t* cb, const uint8_t* cr, uint16_t* out, int32_t count, int32_t x, int32_t y, int32_t mode);
void yuvPixelTo16(const YuvToRgbTable& table, int32_t lumaStride, int32_t chromaStride, const uint8_t* luma,
                  const uint8_t* cb, const uint8_t* cr, uint16_t* out, int32_t x, int32_t y, int32_t mode);

uint16_t argbTo16(uint32_t argb, int32_t mode);

// The current picture of a software decoder as the display side sees it.
struct VideoFramePlanes
{
    uint8_t* luma = nullptr;
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
    uint8_t* alpha = nullptr;
};

struct VideoFrameHandle
{
    void* codecContext = nullptr;
    YuvToRgbTable* table = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    VideoFramePlanes* planes = nullptr;
    int32_t lumaStride = 0;
    int32_t chromaStride = 0;
    int32_t alphaStride = 0;
    uint32_t codecWord = 0;

    static int32_t toBitmap(const VideoFrameHandle* handle, const PixelBufferDesc* target);
    // Field 1 or 2 converts only the even or odd rows into the rows of the same parity; 50 for a
    // target that is not 32-bit.
    static int32_t toBitmapField(const VideoFrameHandle* handle, const PixelBufferDesc* target, int32_t field);
    // Nothing is written when the target is smaller than columns x rows.
    static int32_t convertRegion(const VideoFrameHandle* handle, int32_t columns, int32_t rows, const VideoFramePlanes& planes,
                                 int32_t lumaStride, int32_t chromaStride, int32_t alphaStride, const PixelBufferDesc& target);
    // Outside the picture (or without one) these write opaque black, or 0 for 16 bits.
    static int32_t readRow32(const VideoFrameHandle* handle, int32_t x, int32_t y, int32_t count, uint32_t* out);
    static int32_t readPixel32(const VideoFrameHandle* handle, int32_t x, int32_t y, uint32_t* out);
    static int32_t readRow16(const VideoFrameHandle* handle, int32_t x, int32_t y, int32_t count, uint16_t* out, int32_t mode);
    static int32_t readPixel16(const VideoFrameHandle* handle, int32_t x, int32_t y, uint16_t* out, int32_t mode);
    static void getPlanes(const VideoFrameHandle* handle, VideoFramePlanes* out, int32_t* lumaStride, int32_t* chromaStride,
                          int32_t* alphaStride);
};

// One band of rows of a picture into 32-bit pixels; a negative stride stores the rows bottom-up.
struct YuvBandJob
{
    uint8_t* destination = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    const VideoFrameHandle* source = nullptr;
    int32_t first = 0;
    int32_t end = 0;
};
void convertYuvBand(void* job);

} // namespace media
