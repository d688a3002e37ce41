#include "text/device/DeviceBitmap.h"

#include "platform/host/cg/TextBitmapContext.h"

namespace text {

DeviceBitmap::DeviceBitmap(uint8_t* pixels, Kind kind, int32_t width, int32_t height, int32_t rowBytes, bool bottomUp)
    : pixels_(pixels), kind_(kind), width_(width), height_(height), rowBytes_(rowBytes), bottomUp_(bottomUp)
{
}

DeviceBitmap::~DeviceBitmap() = default;

bool DeviceBitmap::lockPixels()
{
    if (!pixels_)
        return false;
    ++lockCount_;
    return true;
}

void DeviceBitmap::unlockPixels()
{
    if (lockCount_ > 0)
        --lockCount_;
}

platform::cg::TextBitmapContext* DeviceBitmap::cgContext()
{
    if (!context_ && pixels_ && kind_ != k16Bit) {
        using platform::cg::TextBitmapContext;
        const uint32_t info = kind_ == kAlpha ? TextBitmapContext::kPremultipliedBGRA : TextBitmapContext::kBGRX;
        // A bottom-up store is drawn from its last row, upward in memory.
        uint8_t* top = bottomUp_ ? pixels_ + int64_t(height_ - 1) * rowBytes_ : pixels_;
        context_ = std::make_unique<TextBitmapContext>(top, width_, height_, bottomUp_ ? -rowBytes_ : rowBytes_, info);
    }
    return context_.get();
}

void DeviceBitmap::setRegion(int32_t left, int32_t top, int32_t bottom)
{
    windowed_ = true;
    left_ = left;
    top_ = top;
    bottom_ = bottom;
}

} // namespace text
