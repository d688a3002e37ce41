#include "platform/ios/shell/StageDisplayContext.h"

#include "display/DisplayList.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/GPUDisplayServices.h"
#include "platform/ios/shell/SoftwareStage.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/VideoPlane.h"
#include "render/gpu/CGScreenDisplayContext.h"
#include "render/gpu/GLES2DisplayContext.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GLTexture.h"
#include "render/gpu/GLVideoTexture.h"

#include <algorithm>
#include <cstring>

namespace platform {

StageDisplayContext::StageDisplayContext(int32_t renderingApi, int32_t pixelFormat, eagl::Context& context, CTStageView& stageView,
                                         SoftwareStage& stage, display::DisplayList& list, int32_t width, int32_t height,
                                         GPUDisplayServices* gpuServices, coreplayer::View& view)
    : gpuServices_(renderingApi == 3 ? gpuServices : nullptr), direct_(renderingApi == 3 || renderingApi == 4), pixelFormat_(pixelFormat),
      context_(context), stageView_(stageView), view_(view), layer_(stageView.layer()), list_(list), width_(width), height_(height),
      stage_(stage)
{
}

StageDisplayContext::~StageDisplayContext()
{
    if (glScreen_)
        glScreen_->setVideoPlane(0, nullptr);
    if (renderer_) {
        makeContextCurrent();
        dropRenderer();
    }
    if (stageView_.displayContext() == this)
        stageView_.forgetDisplayContext();
}

void StageDisplayContext::stage3DContextLost() const
{
    coreplayer::Stage3DSlot* slot = view_.stage3D(0);
    if (slot && slot->hasContext3D())
        slot->disposeContext3D(true);
}

bool StageDisplayContext::create()
{
    created_ = build();
    return created_;
}

bool StageDisplayContext::needsResize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) const
{
    return ViewDisplayContext::needsResize(width, height, screenWidth, screenHeight) || (glScreen_ && glScreen_->needsResize());
}

bool StageDisplayContext::resize(int32_t width, int32_t height, int32_t, int32_t)
{
    width_ = width;
    height_ = height;
    created_ = build();
    return created_;
}

bool StageDisplayContext::build()
{
    if (width_ < 1 || height_ < 1)
        return false;
    // The size is both the layer's and the surface's: one point to one pixel.
    layer_.contentsScale = 1;
    layer_.boundsWidth = width_;
    layer_.boundsHeight = height_;
    makeContextCurrent();
    if (direct_) {
        if (!glScreen_) {
            const render::StageSource& source = *this;
            const int32_t kind = gpuServices_ ? render::GLES2DisplayContext::kGpu : render::GLES2DisplayContext::kDirect;
            glScreen_ = render::GLES2DisplayContext::make(kind, context_, layer_, source);
            if (gpuServices_)
                glScreen_->setShaderCompiler(&gpuServices_->shaderCompiler());
        }
        if (!(glScreen_->width() ? glScreen_->resize() : glScreen_->create()))
            return false;
    } else {
        cgScreen_.reset();
        cgScreen_ = std::make_unique<render::CGScreenDisplayContext>(context_, layer_, width_, height_, pixelFormat_);
        if (!cgScreen_->create())
            return false;
    }
    // The gpu kind has no backing to copy into: its renderer draws into the screen.
    if (!gpuServices_ && !screenBacking())
        return false;
    if (stage_.surface().width() != width_ || stage_.surface().height() != height_)
        stage_.resize(width_, height_);
    stage_.attach(list_);
    return stage_.usable() && (!gpuServices_ || takeRenderer());
}

bool StageDisplayContext::takeRenderer()
{
    render::GLRenderer* renderer = glScreen_->glRenderer();
    if (renderer != renderer_) {
        dropRenderer();
        renderer_ = renderer;
        if (renderer_)
            gpuServices_->rendererMade(*renderer_);
    }
    list_.gpuRenderer = renderer_;
    return renderer_ != nullptr;
}

void StageDisplayContext::dropRenderer()
{
    if (!renderer_)
        return;
    if (list_.gpuRenderer == renderer_)
        list_.gpuRenderer = nullptr;
    gpuServices_->rendererGoing(*renderer_);
    renderer_ = nullptr;
}

std::shared_ptr<display::VideoUploadTarget> StageDisplayContext::createVideoTarget(int32_t width, int32_t height, uint32_t flags)
{
    if (!renderer_ || !glScreen_)
        return nullptr;
    makeContextCurrent();
    return glScreen_->createVideoUploadTarget(width, height, flags);
}

void StageDisplayContext::makeContextCurrent()
{
    eagl::Context::setCurrent(&context_);
}

render::PlatformSurface* StageDisplayContext::screenBacking() const
{
    if (glScreen_)
        return glScreen_->backing();
    return cgScreen_ ? cgScreen_->backing() : nullptr;
}

void StageDisplayContext::drawRegion(int32_t x, int32_t y, int32_t width, int32_t height)
{
    render::PlatformSurface* backing = screenBacking();
    // On the gpu kind the list's render pass drew the area already.
    if (!created_ || !backing || gpuServices_)
        return;
    const render::SurfaceRect area {x, x + width, y, y + height};
    if (!backing->lockPixels(&area, 0))
        return;
    render::BitmapSurface& source = stage_.surface();
    const int32_t xMin = std::max(x, 0), xMax = std::min(x + width, std::min(backing->width(), source.width()));
    const int32_t yMin = std::max(y, 0), yMax = std::min(y + height, std::min(backing->height(), source.height()));
    uint8_t* origin = backing->pixels();
    for (int32_t row = yMin; row < yMax && xMin < xMax; ++row)
        std::memcpy(origin + std::ptrdiff_t(row) * backing->rowBytes() + std::ptrdiff_t(xMin) * 4, source.rowAddress(row) + std::ptrdiff_t(xMin) * 4,
                    size_t(xMax - xMin) * 4);
    backing->unlockPixels(false);
}

void StageDisplayContext::present()
{
    if (!created_)
        return;
    makeContextCurrent();
    if (glScreen_)
        glScreen_->present();
    else if (cgScreen_)
        cgScreen_->present();
}

bool StageDisplayContext::setVideoPlane(int32_t slot, VideoPlane* plane)
{
    if (slot != 0)
        return false;
    shownPlane_ = plane;
    return plane != nullptr;
}

bool StageDisplayContext::beginFrame(int32_t pixelScale)
{
    if (gpuServices_ && created_)
        refreshScreenPlane();
    return ViewDisplayContext::beginFrame(pixelScale);
}

bool StageDisplayContext::planesNeedRedraw() const
{
    if (!gpuServices_)
        return false;
    bool shows = false, changed = false;
    if (shownPlane_)
        shownPlane_->readShownPicture([&](const VideoPlane::ShownPicture& picture) {
            shows = true;
            const render::SurfaceRect& dest = screenPlane_.destination;
            changed = picture.serial != uploadedSerial_ || dest.xMin != picture.dest.xMin || dest.xMax != picture.dest.xMax ||
                      dest.yMin != picture.dest.yMin || dest.yMax != picture.dest.yMax;
        });
    return shows ? !planeOnScreen_ || changed : planeOnScreen_;
}

void StageDisplayContext::invalidateUnderPlanes(display::DisplayList& list)
{
    // The renderer keeps nothing from frame to frame: the whole stage goes over the new picture.
    list.invalidateAll();
}

void StageDisplayContext::refreshScreenPlane()
{
    if (!glScreen_)
        return;
    bool shown = false;
    if (shownPlane_)
        shownPlane_->readShownPicture([&](const VideoPlane::ShownPicture& picture) { shown = takePicture(picture); });
    planeOnScreen_ = shown;
    glScreen_->setVideoPlane(0, shown ? &screenPlane_ : nullptr);
}

bool StageDisplayContext::takePicture(const VideoPlane::ShownPicture& picture)
{
    if (picture.width <= 0 || picture.height <= 0 || !picture.pixels)
        return false;
    makeContextCurrent();
    if (!planeFrame_ || planeFrame_->planes().width() != picture.width || planeFrame_->planes().height() != picture.height) {
        planeFrame_.reset();
        planeFrame_ = glScreen_->createVideoTexture(picture.width, picture.height, render::GLTexture::kVideo);
        if (!planeFrame_ || !planeFrame_->switchToRGBA()) {
            planeFrame_.reset();
            return false;
        }
        planeOnScreen_ = false;
    }
    // The picture goes up once; the frames that show it again draw the texture as it is.
    if (!planeOnScreen_ || picture.serial != uploadedSerial_)
        planeFrame_->uploadRGB(picture.pixels, int32_t(picture.rowBytes), false);
    uploadedSerial_ = picture.serial;
    screenPlane_.frame = planeFrame_.get();
    screenPlane_.destination = {picture.dest.xMin, picture.dest.xMax, picture.dest.yMin, picture.dest.yMax};
    screenPlane_.source = {picture.source.xMin, picture.source.xMax, picture.source.yMin, picture.source.yMax};
    screenPlane_.needsRedraw = true;
    return true;
}

std::unique_ptr<render::PlatformSurface> StageDisplayContext::plainSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags)
{
    auto surface = std::make_unique<render::CGBufferSurface>(width, height, pixelFormat, flags, nullptr);
    if (!surface->create())
        return nullptr;
    return surface;
}

std::unique_ptr<render::PlatformSurface> StageDisplayContext::createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat,
                                                                                 uint32_t flags)
{
    if (glScreen_)
        return glScreen_->createTextureSurface(width, height, pixelFormat, flags);
    return (flags & render::GLTexture::kPlainSurface) ? plainSurface(width, height, pixelFormat, flags) : nullptr;
}

uint32_t StageDisplayContext::backgroundColour() const
{
    return list_.backgroundColor == display::DisplayList::noBackground ? 0xFFFFFF : list_.backgroundColor & 0xFFFFFF;
}

} // namespace platform
