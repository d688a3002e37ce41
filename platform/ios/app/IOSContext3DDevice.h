#pragma once

#include "render/gpu/GLStage3DPlane.h"
#include "stage3d/gl/Context3DDeviceGL.h"

#include <cstdint>
#include <memory>

namespace render {
class GLES2DisplayContext;
}

namespace platform {

class CTPlayer;

// The Stage3D platform of one device over the View's direct display context: its GL context and
// GPU lock, shared with the display list's presentation, and the plane the device presents
// through, which draws the back buffer under the list and swaps.
class IOSStage3DPlatform final : public stage3d::gl::Stage3DPlatform, public render::Stage3DPlaneDevice
{
public:
    IOSStage3DPlatform(CTPlayer& player, render::GLES2DisplayContext& display, int32_t index);

    // stage3d::gl::Stage3DPlatform
    void attachDevice(stage3d::gl::Context3DDeviceGL& device) override;
    void detachDevice(stage3d::gl::Context3DDeviceGL& device) override;
    // Not while the application is in the background: iOS takes the GPU from it.
    bool mayUseGPU(bool raise) override;
    void lockGPU() override;
    void unlockGPU() override;
    stage3d::gl::GPUOwner gpuOwner() const override;
    void setGPUOwner(const stage3d::gl::GPUOwner& owner) override;
    bool makeCurrent(bool stateChanged) override;
    bool isContextLost() const override;
    bool configureSharedSurface(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil) override;
    bool present(stage3d::gl::Context3DDeviceGL& device) override;

    // render::Stage3DPlaneDevice
    int32_t backBufferWidth() const override;
    int32_t backBufferHeight() const override;
    bool beginGPUAccess() override { return mayUseGPU(false); }
    void endGPUAccess() override {}
    bool readBackBuffer(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bool bgra) override;
    uint32_t outputTexture() const override;

    render::GLStage3DPlane& plane() { return plane_; }

private:
    CTPlayer& player_;
    render::GLES2DisplayContext& display_;
    render::GLStage3DPlane plane_;
    stage3d::gl::Context3DDeviceGL* device_ = nullptr;
};

namespace detail {
// Made before the device's GL base, which keeps a reference to it.
struct IOSStage3DPlatformHolder
{
    std::unique_ptr<IOSStage3DPlatform> platform;
};
} // namespace detail

// The OpenGL ES device of an iOS player: the portable GL device over its own platform object,
// which it owns with the plane.
class IOSContext3DDevice final : private detail::IOSStage3DPlatformHolder, public stage3d::gl::Context3DDeviceGL
{
public:
    // The player's answer to a context request (mode and profile by their codes): none without a
    // View (retry set: the layer asks again next frame), for a mode other than auto, opengl or
    // opengles2, or when the View's display context is not the direct OpenGL ES one.
    static std::unique_ptr<stage3d::Context3DDevice> create(CTPlayer& player, int32_t renderMode, int32_t profile, bool& retry, int32_t index);

    IOSContext3DDevice(std::unique_ptr<IOSStage3DPlatform> platform, int32_t profile);
    ~IOSContext3DDevice() override;
};

} // namespace platform
