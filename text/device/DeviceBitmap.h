#pragma once

#include <cstdint>
#include <memory>

namespace platform::cg {
class TextBitmapContext;
}

namespace text {

// A bitmap that device text is drawn into: a platform bitmap surface's pixels (kind 0: 2 bytes a
// pixel; 1: 4 bytes, opaque; 2: 4 bytes with alpha), rows top-down or bottom-up, and the
// CoreGraphics context over them. A window onto a larger surface carries its region of it.
class DeviceBitmap
{
public:
    enum Kind : int32_t { k16Bit = 0, kOpaque = 1, kAlpha = 2 };

    // The pixels stay the caller's. rowBytes is positive; bottomUp stores the top row last.
    DeviceBitmap(uint8_t* pixels, Kind kind, int32_t width, int32_t height, int32_t rowBytes, bool bottomUp);
    ~DeviceBitmap();
    DeviceBitmap(const DeviceBitmap&) = delete;
    DeviceBitmap& operator=(const DeviceBitmap&) = delete;

    Kind kind() const { return kind_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t rowBytes() const { return rowBytes_; }
    bool bottomUp() const { return bottomUp_; }

    // Counted; pixels() is valid while locked.
    bool lockPixels();
    void unlockPixels();
    uint8_t* pixels() const { return lockCount_ > 0 ? pixels_ : nullptr; }

    // Made on first use over the pixels; null for 16-bit pixels.
    platform::cg::TextBitmapContext* cgContext();

    void setRegion(int32_t left, int32_t top, int32_t bottom);
    bool windowed() const { return windowed_; }
    // Player coordinates (top-down) to CoreGraphics ones (bottom-up) of the context.
    double toContextX(double x) const { return x - left_; }
    double flipY(double y) const { return (windowed_ ? bottom_ - top_ : height_) - (y - top_); }

private:
    uint8_t* pixels_;
    Kind kind_;
    int32_t width_;
    int32_t height_;
    int32_t rowBytes_;
    bool bottomUp_;
    int32_t lockCount_ = 0;
    bool windowed_ = false;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t bottom_ = 0;
    std::unique_ptr<platform::cg::TextBitmapContext> context_;
};

} // namespace text
