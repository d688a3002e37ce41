#include "render/gpu/GLES2DirectDisplayContext.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/CGScreenDisplayContext.h"
#include "render/gpu/GLTexture.h"
#include "render/gpu/StageSource.h"

#include <GLES2/gl2ext.h>

#include <algorithm>

namespace render {

namespace {

// A render target drawn through the screen, pixels kept in CPU memory.
constexpr uint32_t kDirectBackingFlags = 0x4840;

} // namespace

GLES2DirectDisplayContext::GLES2DirectDisplayContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer,
                                                     const StageSource& stage)
    : GLES2DisplayContext(context, layer, stage)
{
}

GLES2DirectDisplayContext::~GLES2DirectDisplayContext()
{
    teardown();
}

bool GLES2DirectDisplayContext::makeBacking()
{
    if (backing_ && backing_->PlatformSurface::width() == width_ && backing_->PlatformSurface::height() == height_)
        return true;
    backing_.reset();
    backing_ = std::make_unique<GLLockableTexture>(*this, width_, height_, kDirectBackingFlags);
    return backing_->allocate();
}

void GLES2DirectDisplayContext::releaseKindObjects(bool)
{
    backing_.reset();
}

std::unique_ptr<PlatformSurface> GLES2DirectDisplayContext::createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat,
                                                                                uint32_t flags)
{
    if (flags & GLTexture::kVideo)
        return nullptr;
    makeCurrent();
    return (flags & GLTexture::kPlainSurface) ? CGBufferSurface::make(width, height, pixelFormat, flags) : nullptr;
}

std::unique_ptr<PlatformSurface> GLES2DirectDisplayContext::copyToCPUSurface(const SurfaceRect* rect)
{
    if (!backing_)
        return nullptr;
    return std::make_unique<SubSurface>(*backing_, rect);
}

void GLES2DirectDisplayContext::prepareScreen()
{
    setViewport(0, width_, 0, height_, 1);
    clearStage();
    videoUnder_ = drawVideoPlanes();
}

void GLES2DirectDisplayContext::drawBacking()
{
    if (!backing_ || backing_->textureName() == 0)
        return;
    const SurfaceRect destination{0, width_, 0, height_};
    const std::vector<SurfaceRect> dirty = stage_.dirtyRects();
    std::vector<SurfaceRect> parts;
    if (dirty.empty()) {
        parts.push_back(destination);
    } else {
        for (const SurfaceRect& rect : dirty) {
            const SurfaceRect part = rect.intersect(destination);
            if (!part.empty())
                parts.push_back(part);
        }
    }
    if (parts.empty())
        return;
    backing_->bindTexture(0, 0);
    const int32_t kind = backing_->glFormat() == GL_BGRA_EXT || backing_->pixelFormat() == 0 ? 0 : 1;
    const float du = 1.0f / float(backing_->allocatedWidth()), dv = 1.0f / float(backing_->allocatedHeight());
    for (const SurfaceRect& r : parts) {
        const float x0 = float(r.xMin), x1 = float(r.xMax), y0 = float(r.yMin), y1 = float(r.yMax);
        const BlitProgramSet::Vertex corners[4] = {
            {x0, y0, x0 * du, y0 * dv}, {x1, y0, x1 * du, y0 * dv}, {x0, y1, x0 * du, y1 * dv}, {x1, y1, x1 * du, y1 * dv}};
        blits_.draw(projection_, corners, nullptr, videoUnder_ || stage3DPresents, kind, 0);
    }
}

} // namespace render
