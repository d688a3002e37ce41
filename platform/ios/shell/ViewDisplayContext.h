#pragma once

#include "display/render/DisplayContext.h"
#include "player/PlatformCriticalSection.h"
#include "render/gpu/PlatformSurface.h"

#include <cstdint>
#include <memory>

namespace display {
class DisplayList;
}

namespace render {
class GLES2DisplayContext;
}

namespace platform {

class VideoPlane;

// The lock of a display context that the renderer and the View's plane layout share; holders
// write why and who they are, which only the next holder reads.
class DisplayGPULock
{
public:
    void lock(int32_t holderReason, const void* holderObject)
    {
        section_.lock();
        reason = holderReason;
        holder = holderObject;
    }
    void unlock() { section_.unlock(); }

    int32_t reason = 9;
    const void* holder = nullptr;

private:
    player::PlatformCriticalSection section_;
};

// The presentation context of a View: the backing surface the stage is drawn into, its size,
// the video planes shown beside it, and presenting a drawn frame.
class ViewDisplayContext : public display::DisplayContext
{
public:
    bool beginFrame(int32_t) override { return backingSurfaceValid(); }
    void finishFrame() override {}

    virtual bool create() = 0;
    virtual bool backingSurfaceValid() const = 0;
    virtual int32_t backingWidth() const = 0;
    virtual int32_t backingHeight() const = 0;
    virtual bool needsResize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) const
    {
        (void)screenWidth, (void)screenHeight;
        return forceResize || width != backingWidth() || height != backingHeight();
    }
    virtual bool resize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) = 0;
    virtual bool hasGPURenderer() const { return false; }
    // The OpenGL ES screen the context presents on (direct or gpu kind); none for others.
    virtual render::GLES2DisplayContext* glScreen() const { return nullptr; }
    virtual void makeContextCurrent() {}
    // The video planes the context can show; a negative count means none.
    virtual int32_t videoPlaneCount() const { return 0; }
    // False when the context refuses the plane in that slot; null clears the slot.
    virtual bool setVideoPlane(int32_t slot, VideoPlane* plane) { (void)slot, (void)plane; return false; }
    // The screen draws the planes' pictures itself: the compositor leaves them out.
    virtual bool drawsVideoPlanes() const { return false; }
    // A plane over the context's GPU plane set; null when it has none.
    virtual std::unique_ptr<VideoPlane> createVideoPlane() { return nullptr; }
    virtual bool wantsPlaneUpdate() const { return true; }
    virtual void endPlaneUpdate() {}
    virtual bool planesNeedRedraw() const { return false; }
    virtual void invalidateUnderPlanes(display::DisplayList& list) { (void)list; }
    // Draws the area of the stage (surface pixels).
    virtual void drawRegion(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void present() = 0;
    // A surface for a bitmap (width, height, pixel format, flags); none by default.
    virtual std::unique_ptr<render::PlatformSurface> createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags)
    {
        (void)width, (void)height, (void)pixelFormat, (void)flags;
        return nullptr;
    }
    // The surface keeps what was drawn between frames.
    virtual bool keepsContent() const { return false; }
    virtual DisplayGPULock* gpuLock() { return &gpuLock_; }

    bool forceResize = false;
    bool rebuildBacking = false;

private:
    DisplayGPULock gpuLock_;
};

} // namespace platform
