#pragma once

#include "platform/ios/shell/ViewDisplayContext.h"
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
class PlatformSurface;
}

namespace platform {

class CTStageView;
class SoftwareStage;

// A View's display context over the stage view's layer: the software stage draws the display list
// into its surface, sized to the context, the drawn areas are copied into the screen's backing,
// and present shows the backing on the layer. The screen is the direct OpenGL ES 2 context for
// render API 4, else the Core Graphics screen in the given pixel format.
class StageDisplayContext final : public ViewDisplayContext, private render::StageSource
{
public:
    // The stage outlives the context: the list's objects keep fills of its rasterizer. The stage
    // view outlives it too; it draws on the view's layer.
    StageDisplayContext(int32_t renderingApi, int32_t pixelFormat, eagl::Context& context, CTStageView& stageView, SoftwareStage& stage,
                        display::DisplayList& list, int32_t width, int32_t height);
    // The stage view no longer names the context once it has gone.
    ~StageDisplayContext() override;
    StageDisplayContext(const StageDisplayContext&) = delete;
    StageDisplayContext& operator=(const StageDisplayContext&) = delete;

    bool create() override;
    bool backingSurfaceValid() const override { return created_; }
    int32_t backingWidth() const override { return width_; }
    int32_t backingHeight() const override { return height_; }
    bool resize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) override;
    bool hasGPURenderer() const override { return false; }
    void makeContextCurrent() override;
    void drawRegion(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void present() override;
    // The stage surface holds the last frame; only dirty areas are drawn again.
    bool keepsContent() const override { return true; }

private:
    bool hasDisplayList() const override { return true; }
    uint32_t backgroundColour() const override;
    int32_t viewRenderMode() const override { return 0; }
    std::vector<render::SurfaceRect> dirtyRects() const override { return {}; }
    bool visible() const override { return true; }
    render::PlatformSurface* screenBacking() const;
    // The layer, the screen and the stage at the context's size.
    bool build();

    const bool direct_;
    const int32_t pixelFormat_;
    eagl::Context& context_;
    CTStageView& stageView_;
    ca::EAGLLayer& layer_;
    display::DisplayList& list_;
    int32_t width_;
    int32_t height_;
    bool created_ = false;
    SoftwareStage& stage_;
    std::unique_ptr<render::CGScreenDisplayContext> cgScreen_;
    std::unique_ptr<render::GLES2DisplayContext> glScreen_;
};

} // namespace platform
