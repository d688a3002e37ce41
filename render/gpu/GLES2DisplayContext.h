#pragma once

#include "render/gpu/BlitProgramSet.h"
#include "render/gpu/FramebufferConfig.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/GLResource.h"
#include "render/gpu/GLStage3DPlane.h"
#include "render/gpu/PlatformSurface.h"
#include "render/gpu/TextureOwner.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ca {
class EAGLLayer;
}
namespace platform::eagl {
class Context;
}

namespace render {

class DisplayVideoPlaneSet;
struct GLVideoPlane;
class GLLockableTexture;
class GLRenderTexture;
class GLRenderer;
class VideoPlaneNode;
class ShaderCompilerBase;
class StageSource;

// The OpenGL ES 2 display context of a stage view: the layer's colour renderbuffer as the screen
// (depth and stencil beside it for the gpu kind), the viewport and scissor cached, the GPU lock,
// and the present sequence that reads the screen back into the layer. Kind 1 ("direct") draws the
// software rasterizer's backing texture over the screen; kind 2 ("gpu") presents what its GL
// renderer drew into the screen, or the stage's clear while there is none.
class GLES2DisplayContext final : public TextureOwner, public Stage3DPlaneContext, public RenderTargetHost
{
public:
    static constexpr int32_t kDirect = 1;
    static constexpr int32_t kGpu = 2;
    // Reasons recorded by GPU-lock holders.
    static constexpr int32_t kReasonRebuild = 0;
    static constexpr int32_t kReasonPresent = 4;
    static constexpr int32_t kReasonDriverInfo = 14;
    static constexpr int32_t kReasonScratch = 16;

    GLES2DisplayContext(int32_t kind, platform::eagl::Context& context, platform::ca::EAGLLayer& layer, const StageSource& stage);
    ~GLES2DisplayContext();
    GLES2DisplayContext(const GLES2DisplayContext&) = delete;
    GLES2DisplayContext& operator=(const GLES2DisplayContext&) = delete;

    // Probes the context, takes the layer's storage, builds the screen and (direct) the backing
    // texture of the layer's pixel size; false when any of it fails. Made again after a
    // teardown, or over what a context made before.
    bool create();
    // The layer's pixel size changed: the screen takes the layer's storage again at the new
    // size and (direct) the backing is made at it; false when that fails.
    bool resize();
    // Lets go of every GL object of the screen, the backing, the blit programs and the renderer;
    // nothing is presented until the next create.
    void teardown();
    void present();

    // Takes the GPU lock for another GL user (a Stage3D plane): the next present resets GL state.
    void lockForeign(const void* holder, int32_t reason) override;
    void unlockForeign() override;

    void setViewport(int32_t x0, int32_t x1, int32_t y0, int32_t y1, float scale) override;
    // Null disables the scissor.
    void setScissor(const SurfaceRect* rect) override;
    void bindFramebuffer(uint32_t name) override;
    void clearStage() override;
    void resetGLState() override;
    // Reads GL errors until none is left and answers the last one (GL_NO_ERROR when none was
    // pending); the first GL_OUT_OF_MEMORY tells the stage the GPU failed.
    uint32_t drainGLErrors();
    bool glNoError() { return drainGLErrors() == 0; }
    // Stage quality to the antialias level, within the context's maximum.
    void setAntialiasLevel(int32_t quality);
    // A surface for a bitmap: none for video (0x1000); a plain Core Graphics surface with 0x100;
    // without it the direct context makes none and the gpu context a render texture of at most the
    // GPU's texture size (the Core Graphics surface when the texture cannot be allocated).
    std::unique_ptr<PlatformSurface> createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags);
    // direct: the backing's pixels of the rectangle as a view the caller owns (the backing stays
    // locked while it lives). gpu: a copy of the whole backing read back from GL. None when there
    // is no backing or the copy cannot be made.
    std::unique_ptr<PlatformSurface> copyToCPUSurface(const SurfaceRect* rect);
    // "OpenGLES2," then GL_RENDERER, "," and GL_VERSION when the context can be made current.
    std::string driverInfo();
    // The GPU metrics reported at creation: ".platform.gpu.kind" = "opengles2", then vendor,
    // renderer, version and shading language version ("unknown" for a missing string).
    std::vector<std::pair<std::string, std::string>> gpuInformation();

    // The compiler the GL renderer builds its programs with; it sits above the renderer and must
    // outlive it.
    void setShaderCompiler(ShaderCompilerBase* compiler) { compiler_ = compiler; }
    // gpu: the GL renderer drawing into the screen, made on first request (none without a compiler
    // or a screen); direct: none.
    GLRenderer* glRenderer() override;
    // gpu: grows the shared scratch texture (linear filtering); direct: none.
    Scratch ensureScratchTexture(int32_t width, int32_t height) override;
    // gpu: the renderer's video plane set for a stream shown through the node, registered so that
    // a teardown takes its textures; direct: none.
    std::unique_ptr<DisplayVideoPlaneSet> createVideoPlaneSet(VideoPlaneNode& node);
    // The two slots of video planes the context draws under the stage (slot 0's is drawn); null
    // empties a slot. False for a slot that does not exist.
    bool setVideoPlane(int32_t slot, GLVideoPlane* plane);
    bool planesNeedRedraw() const;
    // gpu with a renderer: its frames draw the planes over their background.
    bool hasPlanesToDraw() const override;
    bool drawPlanes() override;

    GLLockableTexture* backing() const { return backing_.get(); }
    // gpu: the backing render texture, drawn through the screen while there is a renderer.
    GLRenderTexture* renderBacking() const { return renderBacking_.get(); }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t antialiasLevel() const { return antialiasLevel_; }
    const MultisampleTables& multisampleTables() const override { return tables_; }
    int32_t drawableRow() const { return drawableRow_; }
    const GLRenderTarget* screenTarget() const { return screenTarget_.get(); }

    // Stage3DPlaneContext: a Stage3D plane of index 0 presents the screen itself while it shows.
    void prepareScreen() override;
    void drawBacking() override;
    void setDirtyBits(uint32_t bits) override { dirty_ |= bits; }
    bool presentDrawable() override;
    void bindScreenTarget(bool setViewport) override;
    int32_t videoPlaneCount() const override { return usedVideoSlots_; }
    bool hasStageVideoNode() const override { return false; }
    int32_t screenHeight() const override { return height_; }
    int32_t backingHeight() const override;
    bool powerOfTwoTextures() const override { return caps_.powerOfTwoTextures; }
    std::string extensions() const override;
    std::optional<bool> descriptorDepthAndStencil() const override;

    // TextureOwner
    int32_t contextKind() const override { return kind_; }
    bool hasRenderer() const override { return renderer_ != nullptr; }
    const GLCapabilities& capabilities() const override { return caps_; }
    bool makeCurrent() override;
    void bindDisplayTarget() override;
    std::recursive_mutex& gpuLock() override { return gpuLock_; }
    GLResourceList* resources() override { return &resources_; }
    // Among pooled targets built as screen-like as asked, the one whose size wastes least (any
    // screen-like one for a screen-like wish), else a new one; set to the size, the antialias
    // level and the player's depth-and-stencil wish.
    std::unique_ptr<GLRenderTarget> acquireTarget(bool screenLike, int32_t width, int32_t height) override;
    // Back into the pool with its GL objects.
    void releaseTarget(std::unique_ptr<GLRenderTarget> target) override;
    size_t pooledTargetCount() const { return pool_.size(); }
    const GLRenderTarget* pooledTarget(size_t index) const { return pool_[index].get(); }

private:
    // The screen's renderbuffers at the layer's size and the state that follows from the size.
    bool takeLayerStorage();
    // Binds the screen's drawing framebuffer, built again first when its wishes changed.
    bool bindScreen();
    // Slot 0's frame over its destination; true when one was drawn.
    bool drawVideoPlanes();

    const int32_t kind_;
    platform::eagl::Context& context_;
    platform::ca::EAGLLayer& layer_;
    const StageSource& stage_;
    GLCapabilities caps_;
    MultisampleTables tables_{};
    BlitProgramSet blits_;
    std::unique_ptr<GLLockableTexture> backing_;
    ShaderCompilerBase* compiler_ = nullptr;
    std::unique_ptr<GLRenderTexture> renderBacking_;
    std::unique_ptr<GLRenderer> renderer_;
    std::recursive_mutex gpuLock_;
    GLResourceList resources_;
    std::vector<std::unique_ptr<GLRenderTarget>> pool_;
    GLVideoPlane* videoPlanes_[2] = {nullptr, nullptr};
    int32_t usedVideoSlots_ = 0;
    // A video plane was drawn under this frame: the direct backing blends over it.
    bool videoUnder_ = false;
    int32_t lockReason_ = -1;
    bool gpuFailureReported_ = false;
    // Torn down after a create: the next create is a rebuild.
    bool madeAgain_ = false;
    const void* lockHolder_ = nullptr;

    uint32_t colourRenderbuffer_ = 0;
    // Draws into the layer's colour renderbuffer, or resolves into it when multisampled.
    std::unique_ptr<GLRenderTarget> screenTarget_;
    uint32_t scratch_ = 0;
    int32_t scratchWidth_ = 0;
    int32_t scratchHeight_ = 0;
    // The screen target's drawing framebuffer.
    uint32_t framebuffer_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t antialiasLevel_ = 0;
    int32_t drawableRow_ = -1;
    float projection_[4] = {0, 0, -1, 1};

    // Cached state: dirty bits 0x01 framebuffer, 0x02 viewport scale, 0x04 viewport, 0x08 scissor.
    uint32_t dirty_ = 0x0F;
    uint32_t boundFramebuffer_ = 0;
    float viewportScale_ = 1;
    SurfaceRect viewport_;
    SurfaceRect scissor_;
    bool hasScissor_ = false;
};

} // namespace render
