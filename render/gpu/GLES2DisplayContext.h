#pragma once

#include "render/gpu/BlitProgramSet.h"
#include "render/gpu/DisplayParams.h"
#include "render/gpu/FramebufferConfig.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/GLResource.h"
#include "render/gpu/GLStage3DPlane.h"
#include "render/gpu/GLVideoUploadTarget.h"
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
class GLContext;
struct GLVideoPlane;
class GLVideoTexture;
class GLLockableTexture;
class GLRenderTexture;
class GLRenderer;
class VideoPlaneNode;
class ShaderCompilerBase;
class StageSource;

// What the OpenGL ES 2 display contexts of a stage view share: the GL context with the display
// parameters it was made for, the screen target resolving into the layer's colour renderbuffer,
// the viewport and scissor cached, the GPU lock, the blit programs, video planes, the pool of
// offscreen targets, and the present sequence. The direct kind draws the software rasterizer's
// backing texture over the screen, the gpu kind presents what its GL renderer drew.
class GLES2DisplayContext : public TextureOwner, public Stage3DPlaneContext, public RenderTargetHost
{
public:
    static constexpr int32_t kDirect = 1;
    static constexpr int32_t kGpu = 2;
    // Reasons recorded by GPU-lock holders.
    static constexpr int32_t kReasonRebuild = 0;
    static constexpr int32_t kReasonPresent = 4;
    static constexpr int32_t kReasonDriverInfo = 14;
    static constexpr int32_t kReasonScratch = 16;

    // The context of a kind (kDirect or kGpu) over the layer; the EAGL context, the layer and the
    // stage outlive it.
    static std::unique_ptr<GLES2DisplayContext> make(int32_t kind, platform::eagl::Context& context, platform::ca::EAGLLayer& layer,
                                                     const StageSource& stage);
    ~GLES2DisplayContext() override;
    GLES2DisplayContext(const GLES2DisplayContext&) = delete;
    GLES2DisplayContext& operator=(const GLES2DisplayContext&) = delete;

    // Takes the stage's display parameters, chooses the layer's configuration, takes its storage
    // and builds the screen and the backing at the drawable's size; false when any of it fails.
    // Over what a create made before, everything is torn down and made again.
    bool create();
    // The display parameters changed since create or the last resize (unavailable ones: no).
    bool needsResize();
    // Follows what changed: a size takes the layer's storage again at the new size; a format
    // chooses the configuration again as well; any other change tears everything down, makes it
    // again, has every GL resource recreate itself and tells the player. False when the
    // parameters are unavailable or the rebuild fails.
    bool resize();
    // Lets go of every GL object of the screen, the backing, the blit programs and the renderer,
    // and of the drawable's storage, then tells the stage its Stage3D context is lost; nothing is
    // presented until the next create.
    void teardown();
    void present();

    // Takes the GPU lock for another GL user (a Stage3D plane): the next present resets GL state.
    void lockForeign(const void* holder, int32_t reason) override;
    void unlockForeign() override;

    void setViewport(int32_t x0, int32_t x1, int32_t y0, int32_t y1, float scale) override;
    // Null disables the scissor. Rectangles are in the logical size when one is set with scaling.
    void setScissor(const SurfaceRect* rect) override;
    // The size scissor rectangles are given in and whether they are scaled from it to the
    // physical size.
    void setLogicalSize(int32_t width, int32_t height, bool scaleScissor);
    void bindFramebuffer(uint32_t name) override;
    void clearStage() override;
    void resetGLState() override;
    // Reads GL errors until none is left and answers the last one (GL_NO_ERROR when none was
    // pending); the first GL_OUT_OF_MEMORY tells the stage the GPU failed.
    uint32_t drainGLErrors();
    bool glNoError() { return drainGLErrors() == 0; }
    // Stage quality to the antialias level, within the context's maximum; with rebuildNow the
    // screen is built at the new level at once, else at its next bind. False when the rebuild fails.
    bool setAntialiasLevel(int32_t quality, bool rebuildNow = false);
    // A surface for a bitmap: none for video (0x1000); with 0x100 a plain Core Graphics surface.
    virtual std::unique_ptr<PlatformSurface> createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags) = 0;
    // A texture for video frames: only with flag 0x1000 and a size; none when it cannot be
    // allocated.
    std::unique_ptr<GLVideoTexture> createVideoTexture(int32_t width, int32_t height, uint32_t flags);
    // A video decoder's upload target over such a texture, drawn by the context's renderer.
    std::shared_ptr<display::VideoUploadTarget> createVideoUploadTarget(int32_t width, int32_t height, uint32_t flags)
    {
        return uploadTargets_.create(*this, width, height, flags);
    }
    // The backing's pixels of the rectangle as a surface the caller owns; none when there is no
    // backing or the copy cannot be made.
    virtual std::unique_ptr<PlatformSurface> copyToCPUSurface(const SurfaceRect* rect) = 0;
    // "OpenGLES2," then GL_RENDERER, "," and GL_VERSION when the context can be made current.
    std::string driverInfo();
    // The GPU metrics reported at creation: ".platform.gpu.kind" = "opengles2", then vendor,
    // renderer, version and shading language version ("unknown" for a missing string).
    std::vector<std::pair<std::string, std::string>> gpuInformation();

    // The compiler a GL renderer builds its programs with (the gpu kind keeps it); it sits above
    // the renderer and must outlive it.
    virtual void setShaderCompiler(ShaderCompilerBase*) {}
    // The renderer's video plane set for a stream shown through the node (gpu only).
    virtual std::unique_ptr<DisplayVideoPlaneSet> createVideoPlaneSet(VideoPlaneNode& node);
    // The two slots of video planes the context draws under the stage (slot 0's is drawn); null
    // empties a slot. False for a slot that does not exist.
    bool setVideoPlane(int32_t slot, GLVideoPlane* plane);
    // A video plane has a new picture.
    bool planesNeedRedraw() const;
    // With a GL renderer: the stage is drawn again under slot 0's video plane and a showing
    // Stage3D plane, whose pictures the renderer's frame lays the stage over.
    void invalidatePlanes();
    // The Stage3D plane of index 0; none for other indices.
    GLStage3DPlane* stage3DPlaneAt(int32_t index) const { return index == 0 ? stage3DPlane : nullptr; }

    // The direct kind's lockable backing texture, the gpu kind's backing render texture.
    virtual GLLockableTexture* backing() const { return nullptr; }
    virtual GLRenderTexture* renderBacking() const { return nullptr; }
    PlatformSurface* backingSurface() const;
    // Whether the screen keeps its pixels from one present to the next: while it does not, the
    // View draws the whole display list for every frame.
    virtual bool keepsContent() const { return keepsContent_; }
    void setKeepsContent(bool keeps) { keepsContent_ = keeps; }
    // None when the GL context could not be made.
    GLContext* glContext() const { return glContext_.get(); }
    const DisplayParams& params() const { return params_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t antialiasLevel() const { return antialiasLevel_; }
    // The level the screen target was last set up with.
    int32_t levelInUse() const { return levelInUse_; }
    const MultisampleTables& multisampleTables() const override;
    // The layer's configuration row; -1 before one is chosen.
    int32_t drawableRow() const;
    // The row chosen for a multisample level (0-3) of the screen; -1 when none fits.
    int32_t levelRow(int32_t level) const { return level >= 0 && level < 4 ? levelRows_[level] : -1; }
    const GLRenderTarget* screenTarget() const { return screenTarget_.get(); }

    // Stage3DPlaneContext
    void drawStage3DOutput(uint32_t texture, const SurfaceRect& destination) override;
    int32_t lockReason() const override { return lockReason_; }
    const void* lockHolder() const override { return lockHolder_; }
    void setDirtyBits(uint32_t bits) override { dirty_ |= bits; }
    bool presentDrawable() override;
    void bindScreenTarget(bool setViewport) override;
    int32_t videoPlaneCount() const override { return usedVideoSlots_; }
    bool hasStageVideoNode() const override { return false; }
    int32_t screenHeight() const override { return height_; }
    int32_t backingHeight() const override;
    bool powerOfTwoTextures() const override;
    std::string extensions() const override;
    std::optional<bool> descriptorDepthAndStencil() const override;

    // TextureOwner
    const GLCapabilities& capabilities() const override;
    bool makeCurrent() override;
    void bindDisplayTarget() override;
    std::recursive_mutex& gpuLock() override { return gpuLock_; }
    GLResourceList* resources() override { return &resources_; }
    GPUTexture* videoTargetTexture(const display::VideoUploadTarget* target) override { return uploadTargets_.textureOf(target); }
    // Among pooled targets built as screen-like as asked, the one whose size wastes least (any
    // screen-like one for a screen-like wish), else a new one; set to the size, the antialias
    // level and the player's depth-and-stencil wish.
    std::unique_ptr<GLRenderTarget> acquireTarget(bool screenLike, int32_t width, int32_t height) override;
    // Back into the pool with its GL objects.
    void releaseTarget(std::unique_ptr<GLRenderTarget> target) override;
    size_t pooledTargetCount() const { return pool_.size(); }
    const GLRenderTarget* pooledTarget(size_t index) const { return pool_[index].get(); }

protected:
    // Makes the GL context over the layer; a context that cannot be made leaves none, and create
    // then fails.
    GLES2DisplayContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, const StageSource& stage);

    // The backing at the screen's size, kept when it already has it; false when it cannot be made.
    virtual bool makeBacking() = 0;
    // The kind's own GL objects go (with a current context) or are forgotten (without one).
    virtual void releaseKindObjects(bool current) = 0;
    // Slot 0's frame over its destination; true when one was drawn.
    bool drawVideoPlanes();
    // Under the GPU lock with the reason and holder recorded.
    void noteLockHolder(int32_t reason, const void* holder);

    platform::ca::EAGLLayer& layer_;
    const StageSource& stage_;
    BlitProgramSet blits_;
    std::recursive_mutex gpuLock_;
    GLResourceList resources_;
    // After the resources: a target's texture leaves them as the context goes.
    VideoUploadTargets uploadTargets_;
    // A video plane was drawn under this frame: the direct backing blends over it.
    bool videoUnder_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float projection_[4] = {0, 0, -1, 1};
    // The screen target's drawing framebuffer.
    uint32_t framebuffer_ = 0;

private:
    // Tears down first when asked, chooses the configurations when asked, sets up the screen target
    // and gives the drawable its storage.
    bool rebuildSurfaces(bool choose, bool tearDown);
    bool chooseConfigs();
    bool setupScreenTarget();
    // Binds the screen's drawing framebuffer (built again first when its wishes changed); with
    // resize the target takes the physical size and the layer's renderbuffer first.
    bool bindScreen(bool resize, const SurfaceRect* viewport, bool setsViewport);
    // The physical size and the projection from the drawable's size; false when it has none.
    bool readDrawableSize();
    // Teardown's GL work, under the GPU lock.
    void releaseGL();
    void reportGPUFailure();

    std::unique_ptr<GLContext> glContext_;
    DisplayParams params_;
    std::vector<std::unique_ptr<GLRenderTarget>> pool_;
    GLVideoPlane* videoPlanes_[2] = {nullptr, nullptr};
    int32_t usedVideoSlots_ = 0;
    int32_t lockReason_ = 9;
    const void* lockHolder_ = nullptr;
    bool gpuFailureReported_ = false;
    // Torn down after a create: the next create is a rebuild.
    bool madeAgain_ = false;
    bool keepsContent_ = false;

    // Draws into the layer's colour renderbuffer, or resolves into it when multisampled.
    std::unique_ptr<GLRenderTarget> screenTarget_;
    bool screenUsesTarget_ = false;
    // 0 windowed, 1 full screen, 2 hidden; -1 before the configurations are chosen.
    int32_t drawableIndex_ = -1;
    int32_t levelRows_[4] = {-1, -1, -1, -1};
    int32_t plainRow_ = -1;
    int32_t antialiasLevel_ = 0;
    int32_t levelInUse_ = 0;

    // Cached state: dirty bits 0x01 framebuffer, 0x02 viewport scale, 0x04 viewport, 0x08 scissor.
    uint32_t dirty_ = 0x0F;
    uint32_t boundFramebuffer_ = 0;
    float viewportScale_ = 1;
    SurfaceRect viewport_;
    SurfaceRect scissor_;
    bool hasScissor_ = false;
    int32_t logicalWidth_ = 0;
    int32_t logicalHeight_ = 0;
    bool scaleScissor_ = false;
};

} // namespace render
