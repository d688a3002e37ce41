#include "render/soft/raster/BitmapSurface.h"

#include "display/Geometry.h"
#include "render/soft/raster/LanePixel.h"
#include "render/soft/raster/PixelFormats.h"

#include <algorithm>
#include <cstring>

namespace render {

BitmapSurface::BitmapSurface(int32_t format, int32_t width, int32_t height, bool bottomUp)
    : format_(format), width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), bottomUp_(bottomUp)
{
    rowBytes_ = width_ * bytesPerPixel();
    memory_.assign(std::size_t(rowBytes_) * std::size_t(height_), 0);
    if (!memory_.empty())
        base_ = memory_.data();
}

BitmapSurface::BitmapSurface(int32_t format, int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes)
    : format_(format), width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), bottomUp_(false),
      rowBytes_(rowBytes)
{
    if (width_ > 0 && height_ > 0)
        base_ = pixels;
}

BitmapSurface::BitmapSurface(const BitmapSurface& other)
    : display::DirectSurface(other), platformSurface(other.platformSurface), format_(other.format_), width_(other.width_),
      height_(other.height_), bottomUp_(other.bottomUp_), failLocks_(other.failLocks_), rowBytes_(other.rowBytes_),
      memory_(other.memory_)
{
    const bool owned = !other.memory_.empty() && other.base_ == other.memory_.data();
    base_ = owned ? memory_.data() : other.base_;
}

BitmapSurface& BitmapSurface::operator=(const BitmapSurface& other)
{
    if (this == &other)
        return *this;
    display::DirectSurface::operator=(other);
    platformSurface = other.platformSurface;
    format_ = other.format_;
    width_ = other.width_;
    height_ = other.height_;
    bottomUp_ = other.bottomUp_;
    failLocks_ = other.failLocks_;
    lockCount_ = 0;
    rowBytes_ = other.rowBytes_;
    memory_ = other.memory_;
    const bool owned = !other.memory_.empty() && other.base_ == other.memory_.data();
    base_ = owned ? memory_.data() : other.base_;
    return *this;
}

int32_t BitmapSurface::bytesPerPixel() const
{
    switch (format_) {
    case 0:
        return 2;
    case 1:
    case 2:
        return 4;
    default:
        return 0;
    }
}

bool BitmapSurface::lockPixels()
{
    if (failLocks_)
        return false;
    ++lockCount_;
    return true;
}

void BitmapSurface::unlockPixels()
{
    --lockCount_;
}

uint8_t* BitmapSurface::rowAddress(int32_t y)
{
    int32_t stored = bottomUp_ ? height_ - 1 - y : y;
    return base_ + std::size_t(stored) * std::size_t(rowBytes_);
}

uint32_t BitmapSurface::pixel(int32_t x, int32_t y) const
{
    const uint8_t* row = const_cast<BitmapSurface*>(this)->rowAddress(y);
    if (format_ == 0) {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}

void BitmapSurface::setPixel(int32_t x, int32_t y, uint32_t value)
{
    uint8_t* row = rowAddress(y);
    if (format_ == 0) {
        uint16_t v = uint16_t(value);
        std::memcpy(row + 2 * x, &v, 2);
    } else {
        std::memcpy(row + 4 * x, &value, 4);
    }
}

bool BitmapSurface::fillRect(const display::SRECT& pixels, uint32_t colour)
{
    const int32_t x0 = std::max(pixels.xmin, 0), x1 = std::min(pixels.xmax, width_);
    const int32_t y0 = std::max(pixels.ymin, 0), y1 = std::min(pixels.ymax, height_);
    if (!isValid() || x0 >= x1 || y0 >= y1)
        return false;
    const LanePixel source = LanePixel::fromPacked(colour);
    const bool opaque = source.a == 255;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            if (format_ == FormatX555) {
                const LanePixel below = unpackX555(uint16_t(pixel(x, y)));
                setPixel(x, y, packX555(opaque ? source : overPixel(source, below)));
            } else {
                const LanePixel below = LanePixel::fromPacked(pixel(x, y));
                LanePixel out = opaque ? source : overPixel(source, below);
                if (format_ == FormatOpaque32)
                    out.a = 255;
                setPixel(x, y, out.packed());
            }
        }
    }
    return true;
}

void BitmapSurface::fill(uint32_t value)
{
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x)
            setPixel(x, y, value);
}

} // namespace render
