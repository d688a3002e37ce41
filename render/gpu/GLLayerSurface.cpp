#include "render/gpu/GLLayerSurface.h"

#include "display/SCharacter.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/OffscreenTarget.h"

namespace render {

GLLayerSurface::GLLayerSurface(display::BitmapCache* cache, int32_t characterKind)
    : BitmapCacheItem(cache), characterKind(characterKind)
{
}

GLLayerSurface::~GLLayerSurface()
{
    releaseTarget();
}

OffscreenTarget* GLLayerSurface::targetFor(GLRenderer& renderer, int32_t width, int32_t height, bool& fresh)
{
    fresh = false;
    if (holds(renderer) && target_->isValid() && target_->width() == width && target_->height() == height)
        return target_.get();
    releaseTarget();
    int32_t allowedWidth = width, allowedHeight = height;
    renderer.clampTextureSize(allowedWidth, allowedHeight);
    if (renderer.contextLost() || width <= 0 || height <= 0 || allowedWidth != width || allowedHeight != height ||
        renderer.exceedsSurfaceSize(width, height))
        return nullptr;
    auto target = std::make_unique<OffscreenTarget>(width, height);
    if (!target->isValid())
        return nullptr;
    target_ = std::move(target);
    renderer_ = &renderer;
    renderer.addResourceListener(*this);
    fresh = true;
    return target_.get();
}

void GLLayerSurface::releaseTarget()
{
    if (renderer_) {
        renderer_->removeResourceListener(*this);
        // Names of a lost context went with it; others are deleted in the context that made them.
        if (renderer_->contextLost())
            target_->forgetNames();
        else
            renderer_->makeContextCurrent();
    }
    target_.reset();
    renderer_ = nullptr;
    removeFromCache();
}

uint32_t GLLayerSurface::byteSize() const
{
    // The colour texture and the depth and stencil buffer, four bytes a pixel each.
    return target_ ? uint32_t(target_->width()) * uint32_t(target_->height()) * 8 : 0;
}

bool GLLayerSurface::canPurge() const
{
    using Kind = display::SCharacter::Kind;
    return !busy && characterKind != Kind::StaticText && characterKind != Kind::EditText && characterKind != Kind::TextLine;
}

void GLLayerSurface::purge()
{
    releaseTarget();
}

bool GLLayerSurface::bind(int32_t unit, int32_t mode)
{
    return target_ && target_->bind(unit, mode);
}

void GLLayerSurface::unbind(int32_t unit)
{
    if (target_)
        target_->unbind(unit);
}

int32_t GLLayerSurface::width() const
{
    return target_ ? target_->width() : 0;
}

int32_t GLLayerSurface::height() const
{
    return target_ ? target_->height() : 0;
}

} // namespace render
