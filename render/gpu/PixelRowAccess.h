#pragma once

#include <cstdint>
#include <optional>

namespace render {

// Reads and writes rows of one of the renderer's sixteen pixel formats as 4-byte pixels in
// R, G, B, A byte order, for uploads that convert or resample:
//   0-3 palette indexes of 1, 2, 4, 8 bits (leftmost pixel in the high bits; read only),
//   4 RGBA 4444 (written dithered), 5 and 6 ARGB 1555, 7 RGB 555, 8 RGB 565 (16-bit host order),
//   9 bytes R, G, B; 10 bytes B, G, R, spare; 11 and 12 bytes B, G, R, A; 13 bytes R, G, B, spare;
//   14 alpha byte; 15 bytes R, G, B, A.
// Spare bytes are written as 255: GL takes those rows as RGBA.
class PixelRowAccess
{
public:
    static constexpr int32_t kFormats = 16;

    // Null for a format above 15, or a palette format without its palette (256 entries of bytes
    // B, G, R, A).
    static std::optional<PixelRowAccess> make(int32_t format, uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
                                              const uint8_t* palette = nullptr);

    void readRow(int32_t x, int32_t y, uint8_t* destination, int32_t count) const;
    // Palette formats are not written.
    void writeRow(int32_t x, int32_t y, const uint8_t* source, int32_t count);

    int32_t format() const { return format_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    PixelRowAccess(int32_t format, uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, const uint8_t* palette)
        : format_(format), pixels_(pixels), rowBytes_(rowBytes), width_(width), height_(height), palette_(palette)
    {
    }
    uint8_t* row(int32_t y) const { return pixels_ + intptr_t(y) * rowBytes_; }

    int32_t format_;
    uint8_t* pixels_;
    int32_t rowBytes_;
    int32_t width_;
    int32_t height_;
    const uint8_t* palette_;
};

// Resamples the whole source into the whole destination by nearest rows and columns (no filtering).
void copyPixelRows(const PixelRowAccess& source, PixelRowAccess& destination);
// Adds a 4 x 4 ordered-dither threshold to every byte of count pixels at (x, y), saturating at 255.
void ditherRow4444(uint8_t* row, int32_t x, int32_t y, int32_t count);

} // namespace render
