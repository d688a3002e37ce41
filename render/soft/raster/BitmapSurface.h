#pragma once

#include "display/render/Rasterizer.h"

#include <cstdint>
#include <vector>

namespace render {

// A target surface in plain memory: formats 0 (x555), 1 (32-bit opaque) and 2 (32-bit premultiplied),
// rows stored top-down or bottom-up. It stands where the GPU renderer's surfaces go once they land
// and has no hardware counterpart. A view's own surface is a platform surface: objects of solid
// rectangles are filled into it directly.
class BitmapSurface : public display::DirectSurface {
 public:
    BitmapSurface(int32_t format, int32_t width, int32_t height, bool bottomUp = false);
    // A top-down view over pixels that the caller owns and keeps alive longer than the surface.
    BitmapSurface(int32_t format, int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes);
    // A copy owns a copy of owned pixels; a copy of a view is a view of the same pixels.
    BitmapSurface(const BitmapSurface& other);
    BitmapSurface& operator=(const BitmapSurface& other);

    int32_t format() const { return format_; }
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    // Pixels clipped to the surface; the colour premultiplied ARGB. False when nothing was filled.
    bool fillRect(const display::SRECT& pixels, uint32_t colour) override;
    bool platformSurface = false;
    bool bottomUp() const { return bottomUp_; }
    int32_t rowBytes() const { return rowBytes_; }
    int32_t bytesPerPixel() const;
    bool isValid() const { return base_ != nullptr; }

    bool lockPixels();
    void unlockPixels();
    uint8_t* pixels() { return base_; }
    int lockCount() const { return lockCount_; }
    void failLocks(bool fail) { failLocks_ = fail; }

    // Pixel access by logical row, whatever the storage order.
    uint8_t* rowAddress(int32_t y);
    uint32_t pixel(int32_t x, int32_t y) const;
    void setPixel(int32_t x, int32_t y, uint32_t value);
    void fill(uint32_t value);

 private:
    int32_t format_;
    int32_t width_;
    int32_t height_;
    bool bottomUp_;
    bool failLocks_ = false;
    int lockCount_ = 0;
    int32_t rowBytes_ = 0;
    std::vector<uint8_t> memory_;
    uint8_t* base_ = nullptr;
};

} // namespace render
