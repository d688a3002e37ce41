#include "render/soft/raster/SBitmapCore.h"

#include "render/soft/raster/PixelFormats.h"

#include <algorithm>
#include <cstring>

namespace render {

SBitmapCore::SBitmapCore(int32_t format, int32_t width, int32_t height, bool hasAlpha)
    : format_(format), width_(std::max(width, 0)), height_(std::max(height, 0)), hasAlpha_(hasAlpha)
{
    int32_t bytes = format == format8 ? 1 : (format == format16 ? 2 : 4);
    rowBytes_ = width_ * bytes;
    bits_.assign(std::size_t(rowBytes_) * std::size_t(height_), 0);
}

SBitmapCore::~SBitmapCore() = default;

void SBitmapCore::lockBits(bool)
{
    ++lockCount_;
}

void SBitmapCore::unlockBits()
{
    --lockCount_;
}

int32_t SBitmapCore::sharedHandle()
{
    return ++handleCount_;
}

void SBitmapCore::releaseHandle()
{
    --handleCount_;
}

void SBitmapCore::setPixel(int32_t x, int32_t y, uint32_t value)
{
    uint8_t* row = bits_.data() + std::size_t(y) * std::size_t(rowBytes_);
    if (format_ == format8) {
        row[x] = uint8_t(value);
    } else if (format_ == format16) {
        uint16_t v = uint16_t(value);
        std::memcpy(row + 2 * x, &v, 2);
    } else {
        std::memcpy(row + 4 * x, &value, 4);
    }
    half_.reset();
}

LanePixel SBitmapCore::lanes(int32_t x, int32_t y) const
{
    const uint8_t* row = bits_.data() + std::size_t(y) * std::size_t(rowBytes_);
    switch (format_) {
    case format8:
        return LanePixel::fromPacked(palette_[row[x]]);
    case format16: {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return unpackX555(v);
    }
    case format32: {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return LanePixel::fromPacked(v);
    }
    default:
        return {};
    }
}

SBitmapCore* SBitmapCore::halfSizeLevel()
{
    if (width_ <= 1 && height_ <= 1)
        return nullptr;
    if (!half_) {
        int32_t w = std::max(width_ / 2, 1);
        int32_t h = std::max(height_ / 2, 1);
        half_ = std::make_unique<SBitmapCore>(format32, w, h, hasAlpha_);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (int32_t k = 0; k < 4; ++k) {
                    LanePixel p = lanes(std::min(2 * x + (k & 1), width_ - 1), std::min(2 * y + (k >> 1), height_ - 1));
                    sum[0] += p.b;
                    sum[1] += p.g;
                    sum[2] += p.r;
                    sum[3] += p.a;
                }
                LanePixel avg{uint16_t(sum[0] / 4), uint16_t(sum[1] / 4), uint16_t(sum[2] / 4), uint16_t(sum[3] / 4)};
                half_->setPixel(x, y, avg.packed());
            }
        }
    }
    return half_.get();
}

} // namespace render
