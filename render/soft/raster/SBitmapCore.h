#pragma once

#include "render/soft/raster/LanePixel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace render {

// The bitmap a bitmap fill samples, in memory: format 3 (8-bit palette of premultiplied colours),
// 4 (x555) or 5 (32-bit premultiplied). It stands in for the display side's bitmap core until that
// lands; fills use only what is here.
class SBitmapCore {
 public:
    enum Format : int32_t { format8 = 3, format16 = 4, format32 = 5 };

    SBitmapCore(int32_t format, int32_t width, int32_t height, bool hasAlpha);
    ~SBitmapCore();

    int32_t format() const { return format_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t rowBytes() const { return rowBytes_; }
    bool hasAlpha() const { return hasAlpha_; }
    bool hasPixels() const { return !bits_.empty(); }
    uint8_t* bits() { return bits_.data(); }
    uint32_t* palette() { return palette_; }

    void lockBits(bool forWrite);
    void unlockBits();
    int lockCount() const { return lockCount_; }
    // Counted shared use, as fills hold it while prepared.
    int32_t sharedHandle();
    void releaseHandle();
    int32_t handleCount() const { return handleCount_; }

    void setPixel(int32_t x, int32_t y, uint32_t value);
    // The pixel as premultiplied lanes.
    LanePixel lanes(int32_t x, int32_t y) const;
    // Half the width and height (at least 1), made on first use; null for a 1 × 1 bitmap.
    SBitmapCore* halfSizeLevel();

 private:
    int32_t format_;
    int32_t width_;
    int32_t height_;
    int32_t rowBytes_;
    bool hasAlpha_;
    int lockCount_ = 0;
    int32_t handleCount_ = 0;
    uint32_t palette_[256] = {};
    std::vector<uint8_t> bits_;
    std::unique_ptr<SBitmapCore> half_;
};

} // namespace render
