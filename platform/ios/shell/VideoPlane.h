#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// The view side a plane belongs to: its client rectangle and full-screen state.
class VideoPlaneOwner
{
public:
    struct Rect
    {
        int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        bool operator==(const Rect&) const = default;
    };

    virtual ~VideoPlaneOwner() = default;
    virtual Rect clientRect() const = 0;
    virtual bool isFullScreen() const = 0;
    // The stage area that full screen shows, in stage pixels; empty (kEmpty in x min) for none.
    virtual Rect fullScreenSourceRect() const { return {0x7FFFFFF, 0, 0, 0}; }
    // A GPU renderer scales full screen itself, so the plane is not letterboxed for it.
    virtual bool hasGpuRenderer() const { return false; }
};

// A rectangle of the view where decoded video shows outside the display list: the placement
// shared by every plane class (viewport, zoom, pan, crop, clip), the change detection that
// decides when to apply it again, and the ring of frame buffers of buffered planes.
class VideoPlane
{
public:
    using Rect = VideoPlaneOwner::Rect;
    static constexpr int32_t kEmpty = 0x7FFFFFF;
    static constexpr int32_t kMaxBuffers = 24;
    enum Flags : uint32_t { kKeepClip = 0x01, kCropToClip = 0x02, kFlipInClip = 0x04, kNoFullScreenMapping = 0x10 };

    virtual ~VideoPlane() = default;

    void setFormat(bool hasInfo, int32_t code, float value);
    int32_t formatCode() const { return formatCode_; }
    // The format code, and whether the format value is 0.
    int32_t getFormat(bool& valueIsZero) const
    {
        valueIsZero = formatValue_ == 0;
        return formatCode_;
    }
    static bool formatCodeForIndex(int32_t index, int32_t& code);

    void setViewport(const Rect& viewport) { viewport_ = viewport; }
    void setZoomAndPan(double zoomX, double zoomY, double panX, double panY);
    void setFrameSize(int32_t width, int32_t height);
    void setVersion(int32_t version) { version_ = version; }
    int32_t appliedVersion() const { return appliedVersion_; }

    // Places the plane and applies it when anything changed (always when forced); the result
    // of the placement: 1 visible, 0 not.
    int32_t update(bool force);
    // The last placement showed the plane.
    bool isActive() const { return lastResult_ == 1; }
    const Rect& sourceRect() const { return sourceRect_; }
    const Rect& destRect() const { return destRect_; }
    const Rect& clipRect() const { return clipRect_; }

    // Buffered planes: a free slot's buffer, made or refreshed; null when all 24 are in use.
    void* acquireBuffer(int32_t width, int32_t height);
    // The plane classes mark the slot they show and the slots they are done with.
    void setCurrent(int32_t slot) { current_ = slot; }
    void setInUse(int32_t slot, bool inUse) { inUse_[std::size_t(slot)] = inUse; }
    // -1: the slot after the current one.
    void* bufferAt(int32_t index) const;
    void releaseUnusedBuffers();
    void resizeBuffers(int32_t width, int32_t height);
    // A picture from a source with no decoder of the plane's (a camera): 32-bit BGRA rows top
    // first, read from the last upwards when rowBytes is negative. False when the plane cannot
    // show it.
    virtual bool showPicture(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes)
    {
        (void)pixels, (void)width, (void)height, (void)rowBytes;
        return false;
    }
    // What the compositor draws under the stage for the plane: 32-bit BGRA rows top first, the
    // part of the picture shown (its pixels; zoom and pan make it less than the whole), and the
    // rectangle of view pixels that part fills. The serial changes whenever the pixels do, so a
    // screen that keeps an uploaded copy knows when to take it again.
    struct ShownPicture
    {
        const uint8_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        ptrdiff_t rowBytes = 0;
        Rect source;
        Rect dest;
        uint64_t serial = 0;
    };
    // Hands the picture the plane shows now to `use`, which must not keep the pixels; false when
    // it shows none (not placed, or nothing to show yet).
    virtual bool readShownPicture(const std::function<void(const ShownPicture&)>& use) const
    {
        (void)use;
        return false;
    }
    int32_t bufferCount() const { return bufferCount_; }
    int32_t current() const { return current_; }

protected:
    virtual VideoPlaneOwner* owner() const = 0;
    virtual uint32_t placementFlags() const { return 0; }
    // Left, top, right, bottom in frame pixels.
    virtual std::array<int32_t, 4> cropInsets() const { return {0, 0, 0, 0}; }
    virtual void apply() = 0;
    virtual void* createBuffer(int32_t width, int32_t height) = 0;
    virtual void updateBuffer(void* buffer, int32_t width, int32_t height) = 0;
    virtual void destroyBuffer(void* buffer) = 0;

private:
    int32_t place(Rect& dest, Rect& source);
    // Full screen with a source rectangle: the viewport, given in stage pixels, moves into the
    // part of the clip rectangle the letterboxed stage fills.
    void mapIntoFullScreen(Rect& dest, const Rect& stage, uint32_t flags) const;

    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    int32_t lastResult_ = 0;
    Rect sourceRect_;
    Rect destRect_;
    int32_t formatCode_ = -1;
    float formatValue_ = 0;
    bool hasFormatInfo_ = false;
    Rect viewport_;
    Rect clipRect_;
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    float zoomX_ = 1, zoomY_ = 1;
    float panX_ = 0, panY_ = 0;
    int32_t version_ = 0;
    int32_t appliedVersion_ = -1;
    int32_t bufferCount_ = 2;
    int32_t current_ = -1;
    std::array<bool, kMaxBuffers> inUse_ {};
    std::array<void*, kMaxBuffers> buffers_ {};
};

} // namespace platform
