#include "platform/ios/runner/PresentedStage.h"

#include "platform/host/eagl/Context.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "render/gpu/CGScreenDisplayContext.h"
#include "render/gpu/GLES2DisplayContext.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GLTexture.h"
#include "render/gpu/StageSource.h"
#include "render/soft/raster/PixelFormats.h"
#include "stage3d/ShaderTranslator.h"
#include "text/gpu/GLDeviceTextRenderer.h"

#include <cstring>

namespace platform {

namespace {

// Copies the stage's 32-bit rows into a locked surface of the same size.
bool copyInto(render::PlatformSurface& target, render::BitmapSurface& stage)
{
    if (!target.lockPixels(nullptr, 0))
        return false;
    uint8_t* origin = target.pixels();
    for (int32_t y = 0; y < stage.height(); ++y)
        std::memcpy(origin + std::ptrdiff_t(y) * target.rowBytes(), stage.rowAddress(y), size_t(stage.width()) * 4);
    target.unlockPixels(false);
    return true;
}

std::unique_ptr<eagl::Context> makeContext(eagl::RenderingApi api, eagl::RenderingApi fallback, std::string& error)
{
    std::unique_ptr<eagl::Context> context = eagl::Context::create(api);
    if (!context && fallback != api)
        context = eagl::Context::create(fallback);
    if (!context)
        error = "cannot create an OpenGL ES context: " + eagl::Context::lastError();
    return context;
}

class SoftwareScreen final : public PresentedStage
{
public:
    SoftwareScreen(std::unique_ptr<eagl::Context> context, int32_t width, int32_t height)
        : PresentedStage(width, height), context_(std::move(context)), screen_(*context_, layer_, width, height, 2)
    {
        layer_.boundsWidth = width;
        layer_.boundsHeight = height;
    }
    bool create() { return screen_.create(); }

    bool present(render::BitmapSurface& stage, uint32_t) override
    {
        if (!copyInto(*screen_.backing(), stage))
            return false;
        screen_.present();
        return takeLayerContents(layer_.contents, layer_.contentsWidth, layer_.contentsHeight);
    }

private:
    std::unique_ptr<eagl::Context> context_;
    ca::EAGLLayer layer_;
    render::CGScreenDisplayContext screen_;
};

class GLES2Screen final : public PresentedStage, private render::StageSource
{
public:
    GLES2Screen(int32_t kind, std::unique_ptr<eagl::Context> context, int32_t width, int32_t height)
        : PresentedStage(width, height), context_(std::move(context))
    {
        layer_.boundsWidth = width;
        layer_.boundsHeight = height;
        display_ = render::GLES2DisplayContext::make(kind, *context_, layer_, *this);
        display_->setShaderCompiler(&compiler_);
    }
    // The gpu kind needs its renderer as well, and draws device-font text through it.
    bool create()
    {
        if (!display_->create())
            return false;
        if (display_->contextKind() != render::GLES2DisplayContext::kGpu)
            return true;
        render::GLRenderer* renderer = display_->glRenderer();
        if (renderer)
            deviceText_ = std::make_unique<text::GLDeviceTextRenderer>(*renderer);
        return renderer != nullptr;
    }

    display::IGPURenderInterface* gpuRenderer() override { return display_->glRenderer(); }

    bool present(render::BitmapSurface& stage, uint32_t background) override
    {
        background_ = background;
        if (display_->backing() && !copyInto(*display_->backing(), stage))
            return false;
        display_->present();
        return takeLayerContents(layer_.contents, layer_.contentsWidth, layer_.contentsHeight);
    }

private:
    bool hasDisplayList() const override { return true; }
    uint32_t backgroundColour() const override { return background_; }
    int32_t viewRenderMode() const override { return 0; }
    std::vector<render::SurfaceRect> dirtyRects() const override { return {}; }
    bool visible() const override { return true; }

    std::unique_ptr<eagl::Context> context_;
    ca::EAGLLayer layer_;
    uint32_t background_ = 0xFFFFFF;
    // Outlives the display context, whose renderer builds its programs with it.
    stage3d::ShaderTranslator compiler_;
    std::unique_ptr<render::GLES2DisplayContext> display_;
    // Goes before the renderer, taking the fields' device-text caches with it.
    std::unique_ptr<text::GLDeviceTextRenderer> deviceText_;
};

} // namespace

PresentedStage::PresentedStage(int32_t width, int32_t height) : frame_(render::FormatOpaque32, width, height) {}

bool PresentedStage::isMode(const std::string& mode)
{
    return mode == "cpu" || mode == "direct" || mode == "gpu";
}

std::unique_ptr<PresentedStage> PresentedStage::create(const std::string& mode, int32_t width, int32_t height, std::string& error)
{
    if (mode == "cpu") {
        auto context = makeContext(eagl::kOpenGLES1, eagl::kOpenGLES1, error);
        if (!context)
            return nullptr;
        auto screen = std::make_unique<SoftwareScreen>(std::move(context), width, height);
        if (screen->create())
            return screen;
    } else {
        // "direct" asks for ES 3 and takes ES 2 when that is all there is; "gpu" asks for ES 2.
        const bool direct = mode == "direct";
        auto context = makeContext(direct ? eagl::kOpenGLES3 : eagl::kOpenGLES2, eagl::kOpenGLES2, error);
        if (!context)
            return nullptr;
        auto screen = std::make_unique<GLES2Screen>(direct ? render::GLES2DisplayContext::kDirect : render::GLES2DisplayContext::kGpu,
                                                    std::move(context), width, height);
        if (screen->create())
            return screen;
    }
    error = "cannot set up the \"" + mode + "\" display context of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
    return nullptr;
}

bool PresentedStage::takeLayerContents(const std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    if (width != frame_.width() || height != frame_.height() || rgba.size() < size_t(width) * size_t(height) * 4)
        return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = rgba.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, p += 4)
            frame_.setPixel(x, y, 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    return true;
}

} // namespace platform
