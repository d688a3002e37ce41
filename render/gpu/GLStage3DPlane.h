#pragma once

#include "render/gpu/PlatformSurface.h"

#include <cstdint>
#include <optional>
#include <string>

namespace render {

class GLStage3DPlane;

// The Stage3D device presenting through a plane: its back buffer's size and a read of it.
class Stage3DPlaneDevice
{
public:
    virtual ~Stage3DPlaneDevice() = default;
    virtual int32_t backBufferWidth() const = 0;
    virtual int32_t backBufferHeight() const = 0;
    // The device's GPU-access guard; false when access is refused.
    virtual bool beginGPUAccess() = 0;
    virtual void endGPUAccess() = 0;
    virtual bool readBackBuffer(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bool bgra) = 0;
    // The texture of the back buffer's colour (rows bottom first, the back buffer's size), drawn
    // under the display list at a present; 0 when the device draws on the screen itself.
    virtual uint32_t outputTexture() const { return 0; }
};

// What a Stage3D plane needs of the direct display context it presents through.
class Stage3DPlaneContext
{
public:
    static constexpr int32_t kReasonPresent = 4;

    virtual ~Stage3DPlaneContext() = default;
    virtual void lockForeign(const void* holder, int32_t reason) = 0;
    virtual void unlockForeign() = 0;
    virtual void resetGLState() = 0;
    virtual void prepareScreen() = 0;
    // The display list's backing texture over the 3D output.
    virtual void drawBacking() = 0;
    // A texture whose rows run bottom first, over the destination, unblended.
    virtual void drawStage3DOutput(uint32_t texture, const SurfaceRect& destination)
    {
        (void)texture, (void)destination;
    }
    // The GPU lock's holder: the reason and object recorded by the last one to take it.
    virtual int32_t lockReason() const { return 9; }
    virtual const void* lockHolder() const { return nullptr; }
    virtual void clearStage() = 0;
    virtual void setScissor(const SurfaceRect* rect) = 0;
    virtual void setDirtyBits(uint32_t bits) = 0;
    // The GL context's presentDrawable, within the ".rend.gl.swap" span.
    virtual bool presentDrawable() = 0;
    virtual void bindScreenTarget(bool setViewport) = 0;
    virtual int32_t videoPlaneCount() const = 0;
    virtual bool hasStageVideoNode() const = 0;
    virtual int32_t screenHeight() const = 0;
    virtual int32_t backingHeight() const = 0;
    virtual bool powerOfTwoTextures() const = 0;
    virtual std::string extensions() const = 0;
    // The application descriptor's "depthAndStencil", when it fixed one.
    virtual std::optional<bool> descriptorDepthAndStencil() const = 0;

    // Set while Stage3D presents instead of the context; the registered plane of index 0.
    bool stage3DPresents = false;
    GLStage3DPlane* stage3DPlane = nullptr;
    int32_t stage3DPlaneCount = 0;
};

// The plane a Stage3D context of a direct display context presents through: it clears the screen
// around the Stage3D viewport, lays the display list over the 3D output and swaps.
class GLStage3DPlane
{
public:
    static constexpr uint32_t kAllDirtyBits = 0xFFFFFFFF;
    static constexpr uint32_t kFramebufferDirty = 0x1;

    GLStage3DPlane(Stage3DPlaneContext& context, int32_t index);
    ~GLStage3DPlane();
    GLStage3DPlane(const GLStage3DPlane&) = delete;
    GLStage3DPlane& operator=(const GLStage3DPlane&) = delete;

    // The destination on the screen; Stage3D presents while it is not empty.
    void setRect(const SurfaceRect& rect);
    void attachDevice(Stage3DPlaneDevice* device);
    // Stage3D stops presenting and the device is forgotten; the owner deletes the plane.
    void dispose();
    bool configureBackBuffer(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil);
    bool clear(bool setDirtyBits);
    bool present();
    // Surfaces of pixel format 1 (BGRA) or 2, rows flipped when their bottom-up flag differs.
    bool drawToBitmap(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, int32_t pixelFormat, bool bottomUp);
    bool hasExtension(const char* name) const;
    // 1/allocated width and height of a texture of the back buffer's size.
    void textureScale(float& x, float& y) const;
    int32_t viewportX() const { return rect_.xMin; }
    int32_t viewportY() const { return context_.backingHeight() - rect_.yMax; }
    void rebindScreen();
    bool presentsDirectly() const { return true; }
    bool powerOfTwoRequired() const { return !disposed_ && context_.powerOfTwoTextures(); }

    bool disposed() const { return disposed_; }
    bool needsPresent() const { return needsPresent_; }
    const SurfaceRect& sourceRect() const { return source_; }
    const SurfaceRect& rect() const { return rect_; }
    bool needsRedraw = false;

private:
    Stage3DPlaneContext& context_;
    int32_t index_;
    Stage3DPlaneDevice* device_ = nullptr;
    bool disposed_ = false;
    bool needsPresent_ = false;
    SurfaceRect rect_;
    SurfaceRect source_;
};

} // namespace render
