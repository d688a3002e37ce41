#pragma once

#include <cstdint>
#include <mutex>

namespace render {

// x min, x max, y min, y max in pixels.
struct SurfaceRect
{
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool empty() const { return xMin >= xMax || yMin >= yMax; }
    int32_t width() const { return xMax - xMin; }
    int32_t height() const { return yMax - yMin; }
    SurfaceRect intersect(const SurfaceRect& other) const
    {
        return {xMin > other.xMin ? xMin : other.xMin, xMax < other.xMax ? xMax : other.xMax, yMin > other.yMin ? yMin : other.yMin,
                yMax < other.yMax ? yMax : other.yMax};
    }
};

// Bits per pixel of the player's pixel formats 0, 1, 2.
int32_t pixelFormatBitDepth(int32_t format);

// The platform pixel surface the player's bitmaps, the rasterizer and the GPU renderer share: its
// pixels are reachable only between a lock and an unlock. Locks are counted; the first one
// prepares the pixels of its rectangle and the last unlock commits them (an upload for texture
// surfaces). Counts change under one process-wide spin lock, so any thread may read pixels while
// the main thread renders; preparing and committing run outside it, one surface at a time.
class PlatformSurface
{
public:
    PlatformSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags);
    virtual ~PlatformSurface() = default;
    PlatformSurface(const PlatformSurface&) = delete;
    PlatformSurface& operator=(const PlatformSurface&) = delete;

    // The given rectangle clamped to the surface, or all of it; false when that is empty or the
    // pixels cannot be prepared (then nothing is to be unlocked). Further locks keep the first
    // rectangle.
    bool lockPixels(const SurfaceRect* rect, int32_t accessMode);
    void unlockPixels(bool discard);
    // The base address while locked, else null.
    uint8_t* pixels() const;
    int32_t rowBytes() const { return rowBytes_; }
    // Zeroes the pixels of the rectangle (all of them without one).
    void clearPixels(const SurfaceRect* rect);

    int32_t serial() const { return serial_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t pixelFormat() const { return pixelFormat_; }
    uint32_t flags() const { return flags_; }
    int32_t lockCount() const;
    SurfaceRect lockRect() const;
    int32_t accessMode() const;

    virtual bool hasContent() const = 0;
    virtual bool isBottomUp() const { return false; }
    virtual int64_t byteSize() const { return int64_t(height_) * rowBytes_; }

protected:
    // First lock: make pixels_ the surface's origin, so that origin + y x rowBytes_ + x x bytes per
    // pixel addresses every pixel of the rectangle.
    virtual bool prepareLock(const SurfaceRect&) { return pixels_ != nullptr; }
    // Last unlock.
    virtual void commitUnlock(bool) {}

    int32_t pixelFormat_;
    uint8_t* pixels_ = nullptr;
    int32_t rowBytes_ = 0;

private:
    const int32_t serial_;
    const int32_t width_;
    const int32_t height_;
    const uint32_t flags_;
    SurfaceRect lockRect_;
    int32_t lockCount_ = 0;
    int32_t accessMode_ = 0;
    // Serialises first locks and last unlocks of this surface, which run outside the spin lock.
    std::mutex transitions_;
};

// A rectangle of another surface shown as a surface of its own; the parent stays locked while the
// view lives.
class SubSurface final : public PlatformSurface
{
public:
    static constexpr uint32_t kFlags = 0x100;
    SubSurface(PlatformSurface& parent, const SurfaceRect* rect);
    ~SubSurface() override;

    bool hasContent() const override { return parent_.hasContent(); }

protected:
    bool prepareLock(const SurfaceRect& rect) override;

private:
    PlatformSurface& parent_;
    SurfaceRect rect_;
    bool parentLocked_;
};

} // namespace render
