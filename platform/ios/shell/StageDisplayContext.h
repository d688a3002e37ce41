#pragma once

#include "platform/ios/shell/VideoPlane.h"
#include "platform/ios/shell/ViewDisplayContext.h"
#include "render/gpu/GLVideoPlane.h"
#include "render/gpu/StageSource.h"

#include <cstdint>
#include <memory>

namespace platform::ca {
class EAGLLayer;
}
namespace platform::eagl {
class Context;
}
namespace render {
class CGScreenDisplayContext;
class GLES2DisplayContext;
class GLRenderer;
class GLVideoTexture;
class PlatformSurface;
}

namespace platform {

class CTStageView;
class GPUDisplayServices;
class SoftwareStage;
namespace coreplayer {
class View;
}

// A View's display context over the stage view's layer. For render API 3 with the host's GPU
// services it is the gpu OpenGL ES 2 context: the display list draws through its GL renderer and
// present shows what it drew. Otherwise the software stage draws the list into its surface, sized
// to the context, the drawn areas are copied into the screen's backing, and present shows the
// backing on the layer; the screen is then the direct OpenGL ES 2 context for render API 3 or 4,
// else the Core Graphics screen in the given pixel format.
class StageDisplayContext final : public ViewDisplayContext, private render::StageSource
{
public:
    // The stage outlives the context: the list's objects keep fills of its rasterizer. The stage
    // view, the GPU services and the View outlive it too; it draws on the view's layer.
    StageDisplayContext(int32_t renderingApi, int32_t pixelFormat, eagl::Context& context, CTStageView& stageView, SoftwareStage& stage,
                        display::DisplayList& list, int32_t width, int32_t height, GPUDisplayServices* gpuServices,
                        coreplayer::View& view);
    // The list stops drawing through the renderer, and the stage view no longer names the context,
    // once it has gone.
    ~StageDisplayContext() override;
    StageDisplayContext(const StageDisplayContext&) = delete;
    StageDisplayContext& operator=(const StageDisplayContext&) = delete;

    bool create() override;
    bool backingSurfaceValid() const override { return created_; }
    int32_t backingWidth() const override { return width_; }
    int32_t backingHeight() const override { return height_; }
    // The OpenGL ES screen also follows a change of its layer or display parameters that leaves
    // the View's size as it was.
    bool needsResize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) const override;
    bool resize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) override;
    bool hasGPURenderer() const override { return gpuServices_ != nullptr; }
    // The gpu kind's renderer draws video pictures from textures of its screen.
    int32_t kind() const override { return renderer_ ? 2 : 0; }
    std::shared_ptr<display::VideoUploadTarget> createVideoTarget(int32_t width, int32_t height, uint32_t flags) override;
    render::GLES2DisplayContext* glScreen() const override { return glScreen_.get(); }
    void makeContextCurrent() override;
    void drawRegion(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void present() override;
    // A Core Graphics surface of no screen, or none when it cannot be set up.
    static std::unique_ptr<render::PlatformSurface> plainSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags);
    // The OpenGL ES screen's surfaces; the Core Graphics screen's plain surface with flag 0x100 only.
    std::unique_ptr<render::PlatformSurface> createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags) override;
    // The stage surface holds the last frame; only dirty areas are drawn again.
    bool keepsContent() const override { return true; }
    // One stage video shows under the stage. Drawn by the software stage, the compositor draws the
    // plane's picture where the layer is clear; the gpu kind's renderer clears its stage opaque,
    // so its screen draws the picture itself, from a texture of its own, before the stage goes over.
    int32_t videoPlaneCount() const override { return 1; }
    bool setVideoPlane(int32_t slot, VideoPlane* plane) override;
    bool drawsVideoPlanes() const override { return gpuServices_ != nullptr; }
    // The gpu kind takes the plane's picture due now before the renderer's frame draws it.
    bool beginFrame(int32_t pixelScale) override;
    bool planesNeedRedraw() const override;
    void invalidateUnderPlanes(display::DisplayList& list) override;

private:
    bool hasDisplayList() const override { return true; }
    uint32_t backgroundColour() const override;
    int32_t viewRenderMode() const override { return 0; }
    std::vector<render::SurfaceRect> dirtyRects() const override { return {}; }
    bool visible() const override { return true; }
    // The GL screen let go of its objects: the View's first Stage3D context goes as lost, to be
    // made again.
    void stage3DContextLost() const override;
    render::PlatformSurface* screenBacking() const;
    // The layer, the screen and the stage at the context's size.
    bool build();
    // The gpu screen's renderer becomes the list's; the host hears of a new one and of the old
    // one going.
    bool takeRenderer();
    void dropRenderer();
    // The gpu kind: the shown plane's picture into the screen's slot 0, or the slot emptied when
    // it shows none.
    void refreshScreenPlane();
    bool takePicture(const VideoPlane::ShownPicture& picture);

    // Set for the gpu kind only.
    GPUDisplayServices* const gpuServices_;
    const bool direct_;
    const int32_t pixelFormat_;
    eagl::Context& context_;
    CTStageView& stageView_;
    coreplayer::View& view_;
    ca::EAGLLayer& layer_;
    display::DisplayList& list_;
    int32_t width_;
    int32_t height_;
    bool created_ = false;
    SoftwareStage& stage_;
    std::unique_ptr<render::CGScreenDisplayContext> cgScreen_;
    std::unique_ptr<render::GLES2DisplayContext> glScreen_;
    render::GLRenderer* renderer_ = nullptr;
    // The gpu kind's stage video: the View's plane in slot 0 and the screen's copy of its
    // picture, which goes before the screen whose resource it is.
    VideoPlane* shownPlane_ = nullptr;
    std::unique_ptr<render::GLVideoTexture> planeFrame_;
    render::GLVideoPlane screenPlane_;
    uint64_t uploadedSerial_ = 0;
    bool planeOnScreen_ = false;
};

} // namespace platform
