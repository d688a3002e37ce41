#include "render/gpu/PlatformSurface.h"

#include "platform/host/darwin/SpinLock.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace render {

namespace {

platform::darwin::SpinLock surfaceCounts;
std::atomic<int32_t> nextSerial{1};

class SpinLocked
{
public:
    SpinLocked() { surfaceCounts.lock(); }
    ~SpinLocked() { surfaceCounts.unlock(); }
    SpinLocked(const SpinLocked&) = delete;
    SpinLocked& operator=(const SpinLocked&) = delete;
};

SurfaceRect wholeOf(int32_t width, int32_t height)
{
    return {0, width, 0, height};
}

} // namespace

int32_t pixelFormatBitDepth(int32_t format)
{
    return format == 0 ? 16 : 32;
}

PlatformSurface::PlatformSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags)
    : pixelFormat_(pixelFormat), serial_(nextSerial++), width_(width), height_(height), flags_(flags)
{
}

bool PlatformSurface::lockPixels(const SurfaceRect* rect, int32_t accessMode)
{
    std::lock_guard<std::mutex> serial(transitions_);
    SurfaceRect clamped;
    {
        SpinLocked counts;
        accessMode_ = accessMode;
        if (lockCount_ > 0) {
            ++lockCount_;
            return true;
        }
        clamped = rect ? rect->intersect(wholeOf(width_, height_)) : wholeOf(width_, height_);
    }
    if (clamped.empty() || !prepareLock(clamped))
        return false;
    SpinLocked counts;
    lockRect_ = clamped;
    ++lockCount_;
    return true;
}

void PlatformSurface::unlockPixels(bool discard)
{
    std::lock_guard<std::mutex> serial(transitions_);
    {
        SpinLocked counts;
        if (lockCount_ == 0)
            return;
        if (lockCount_ > 1) {
            --lockCount_;
            return;
        }
    }
    commitUnlock(discard);
    SpinLocked counts;
    lockCount_ = 0;
}

uint8_t* PlatformSurface::pixels() const
{
    SpinLocked counts;
    return lockCount_ > 0 ? pixels_ : nullptr;
}

int32_t PlatformSurface::lockCount() const
{
    SpinLocked counts;
    return lockCount_;
}

SurfaceRect PlatformSurface::lockRect() const
{
    SpinLocked counts;
    return lockRect_;
}

int32_t PlatformSurface::accessMode() const
{
    SpinLocked counts;
    return accessMode_;
}

void PlatformSurface::clearPixels(const SurfaceRect* rect)
{
    if (!lockPixels(rect, 0))
        return;
    const int32_t bits = pixelFormatBitDepth(pixelFormat_);
    uint8_t* origin = pixels();
    if (bits >= 8 && origin) {
        SurfaceRect locked = lockRect();
        if (rect)
            locked = {std::max(locked.xMin, rect->xMin), std::min(locked.xMax, rect->xMax), std::max(locked.yMin, rect->yMin),
                      std::min(locked.yMax, rect->yMax)};
        const int32_t bytesPerPixel = bits / 8;
        for (int32_t y = locked.yMin; y < locked.yMax && !locked.empty(); ++y) {
            const int32_t stored = isBottomUp() ? height() - 1 - y : y;
            std::memset(origin + std::ptrdiff_t(stored) * rowBytes_ + std::ptrdiff_t(locked.xMin) * bytesPerPixel, 0,
                        size_t(locked.width()) * bytesPerPixel);
        }
    }
    unlockPixels(false);
}

SubSurface::SubSurface(PlatformSurface& parent, const SurfaceRect* rect)
    : PlatformSurface(rect ? rect->width() : parent.width(), rect ? rect->height() : parent.height(), parent.pixelFormat(), kFlags),
      parent_(parent), rect_(rect ? *rect : SurfaceRect{0, parent.width(), 0, parent.height()}),
      parentLocked_(parent.lockPixels(nullptr, 0))
{
}

SubSurface::~SubSurface()
{
    if (parentLocked_)
        parent_.unlockPixels(false);
}

bool SubSurface::prepareLock(const SurfaceRect&)
{
    int32_t rowBytes = parent_.rowBytes();
    uint8_t* base = parent_.pixels();
    if (base && parent_.isBottomUp()) {
        rowBytes = -rowBytes;
        base -= std::ptrdiff_t(height() - 1) * rowBytes;
    }
    rowBytes_ = rowBytes;
    const int32_t bytesPerPixel = pixelFormatBitDepth(pixelFormat_) / 8;
    pixels_ = base ? base + std::ptrdiff_t(rect_.yMin) * rowBytes + std::ptrdiff_t(rect_.xMin) * bytesPerPixel
                   : nullptr;
    return true;
}

} // namespace render
