#pragma once

#include "render/gpu/GLES2DisplayContext.h"

namespace render {

// The "gpu" display context: its GL renderer draws the stage straight into the screen target;
// until there is a renderer the screen shows the stage's clear.
class GLES2GPUDisplayContext final : public GLES2DisplayContext
{
public:
    GLES2GPUDisplayContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, const StageSource& stage);
    ~GLES2GPUDisplayContext() override;

    int32_t contextKind() const override { return kGpu; }
    bool hasRenderer() const override { return renderer_ != nullptr; }
    GLRenderTexture* renderBacking() const override { return renderBacking_.get(); }
    // A render texture of at most the GPU's texture size (the Core Graphics surface when the
    // texture cannot be allocated).
    std::unique_ptr<PlatformSurface> createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags) override;
    // A copy of the whole backing read back from GL.
    std::unique_ptr<PlatformSurface> copyToCPUSurface(const SurfaceRect* rect) override;

    void setShaderCompiler(ShaderCompilerBase* compiler) override { compiler_ = compiler; }
    // The GL renderer drawing into the screen, made on first request (none without a compiler or
    // a screen).
    GLRenderer* glRenderer() override;
    // Grows the shared scratch texture (linear filtering).
    Scratch ensureScratchTexture(int32_t width, int32_t height) override;
    // Registered so that a teardown takes its textures.
    std::unique_ptr<DisplayVideoPlaneSet> createVideoPlaneSet(VideoPlaneNode& node) override;
    // With a renderer its frames draw the planes over their background.
    bool hasPlanesToDraw() const override;
    bool drawPlanes() override;

    // Without a renderer: the stage's clear with the video planes under it.
    void prepareScreen() override;
    void drawBacking() override {}

private:
    bool makeBacking() override;
    void releaseKindObjects(bool current) override;

    ShaderCompilerBase* compiler_ = nullptr;
    std::unique_ptr<GLRenderTexture> renderBacking_;
    std::unique_ptr<GLRenderer> renderer_;
    uint32_t scratch_ = 0;
    int32_t scratchWidth_ = 0;
    int32_t scratchHeight_ = 0;
};

} // namespace render
