#include "render/gpu/GLRenderTexture.h"

#include "display/bitmap/SBitmapCore.h"
#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/BorrowedGLTexture.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/PixelRows.h"
#include "render/gpu/TextureOwner.h"
#include "render/gpu/TextureSampling.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace render {

namespace {

using platform::eagl::gl;

display::SRECT pixelRect(const SurfaceRect& r)
{
    return display::SRECT{r.xMin, r.xMax, r.yMin, r.yMax};
}

} // namespace

GLRenderTexture::~GLRenderTexture()
{
    releaseGL();
}

bool GLRenderTexture::hasContent() const
{
    return (flags() & kDisplayBacking) || texture_ != 0;
}

bool GLRenderTexture::allocate()
{
    if (PlatformSurface::width() == 0 || PlatformSurface::height() == 0)
        return true;
    pendingReadback_ = true;
    if (!GLTexture::allocate())
        return false;
    scaleX_ = 1.0f / float(allocatedWidth_);
    scaleY_ = 1.0f / float(allocatedHeight_);
    if ((flags() & kRenderTarget) && !(flags() & (kNoCpuPixels | kDisplayBacking)) && !(flags() & kRendersIntoSampled)) {
        const auto& f = gl();
        while (f.GetError() != GL_NO_ERROR) {
        }
        f.GenTextures(1, &colourTexture_);
        f.BindTexture(GL_TEXTURE_2D, colourTexture_);
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, allocatedWidth_, allocatedHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        setClampedSampling(f, GL_NEAREST);
        f.BindTexture(GL_TEXTURE_2D, 0);
        if (colourTexture_ == 0 || f.GetError() != GL_NO_ERROR) {
            releaseGL();
            return false;
        }
    }
    return true;
}

void GLRenderTexture::releaseGL()
{
    if ((target_ || colourTexture_) && owner_.makeCurrent()) {
        giveBackTarget();
        if (colourTexture_)
            gl().DeleteTextures(1, &colourTexture_);
    }
    target_.reset();
    colourTexture_ = 0;
    GLTexture::releaseGL();
}

void GLRenderTexture::forgetGL()
{
    if (target_) {
        target_->forgetNames();
        owner_.releaseTarget(std::move(target_));
    }
    colourTexture_ = 0;
    GLTexture::forgetGL();
}

void GLRenderTexture::giveBackTarget()
{
    if (!target_)
        return;
    target_->detachTexture();
    owner_.releaseTarget(std::move(target_));
}

bool GLRenderTexture::bindAsTarget(const SurfaceRect* rect, bool screenLike)
{
    if (flags() & kDisplayBacking) {
        owner_.bindDisplayTarget();
        return true;
    }
    if (!(flags() & kRenderTarget))
        return false;
    const uint32_t drawn = colourTexture_ ? colourTexture_ : texture_;
    if (drawn == 0)
        return false;
    if (target_ && targetScreenLike_ != screenLike)
        giveBackTarget();
    if (!target_)
        target_ = owner_.acquireTarget(screenLike, allocatedWidth_, allocatedHeight_);
    if (!target_)
        return false;
    targetScreenLike_ = screenLike;
    target_->setTextureTarget(drawn, allocatedWidth_, allocatedHeight_, false);
    // The image lies in the allocation's first rows and columns, top row highest.
    const int32_t height = PlatformSurface::height();
    const SurfaceRect all{0, PlatformSurface::width(), 0, height};
    const SurfaceRect& r = rect ? *rect : all;
    const SurfaceRect rows{r.xMin, r.xMax, height - r.yMax, height - r.yMin};
    return target_->bind(&rows, true);
}

bool GLRenderTexture::bind(GLRenderer& renderer)
{
    if (!bindAsTarget(nullptr) || !RenderTargetNode::bind(renderer))
        return false;
    // What the renderer draws now is not yet in any bitmap read before.
    pendingReadback_ = true;
    return true;
}

void GLRenderTexture::endRender(const SurfaceRect* rows)
{
    if (!target_ || !owner_.makeCurrent())
        return;
    const SurfaceRect all{0, PlatformSurface::width(), 0, PlatformSurface::height()};
    const SurfaceRect wanted = rows && !rows->empty() ? *rows : all;
    const SurfaceRect cut{std::max(wanted.xMin, 0), std::min(wanted.xMax, all.xMax), std::max(wanted.yMin, 0), std::min(wanted.yMax, all.yMax)};
    if (colourTexture_ && texture_ && !cut.empty() && target_->bind(nullptr, false)) {
        const auto& f = gl();
        f.ActiveTexture(GL_TEXTURE0);
        f.BindTexture(GL_TEXTURE_2D, texture_);
        f.CopyTexSubImage2D(GL_TEXTURE_2D, 0, cut.xMin, cut.yMin, cut.xMin, cut.yMin, cut.width(), cut.height());
        f.BindTexture(GL_TEXTURE_2D, 0);
    }
    target_->resolve(&cut);
    giveBackTarget();
}

void GLRenderTexture::finish()
{
    const display::SRECT& clip = topClip();
    const SurfaceRect rows{clip.xmin, clip.xmax, clip.ymin, clip.ymax};
    endRender(&rows);
}

bool GLRenderTexture::readPixels(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!destination || width <= 0 || height <= 0 || !owner_.makeCurrent())
        return false;
    // A target borrowed only for the read goes back after it.
    const bool borrowed = !target_;
    const bool bound = bindAsTarget(nullptr);
    const bool read = bound && readBoundPixels(destination, rowBytes, x, y, width, height);
    if (borrowed)
        giveBackTarget();
    return read;
}

bool GLRenderTexture::readBoundPixels(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const size_t row = size_t(width) * 4;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[row * size_t(height)]);
    if (!buffer)
        return false;
    const auto& f = gl();
    f.PixelStorei(GL_PACK_ALIGNMENT, 4);
    f.ReadPixels(x, PlatformSurface::height() - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer.get());
    // GL's rows run bottom up; the destination's top down, in B, G, R, A order.
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* from = buffer.get() + size_t(i) * row;
        uint8_t* to = destination + std::ptrdiff_t(height - 1 - i) * rowBytes;
        copyRowSwappingRedBlue(from, to, width);
    }
    return true;
}

bool GLRenderTexture::bindForSampling()
{
    const uint32_t name = colourTexture_ ? colourTexture_ : texture_;
    if (name == 0)
        return false;
    gl().ActiveTexture(GL_TEXTURE0);
    gl().BindTexture(GL_TEXTURE_2D, name);
    return true;
}

bool GLRenderTexture::readIntoBitmap(display::SBitmapCore& bitmap)
{
    if (bitmap.hasPixels() && bitmap.format() != display::SBitmapCore::Premultiplied32)
        return false;
    if (bitmap.hasPixels() && !pendingReadback_)
        return true;
    if (!bitmap.hasPixels() &&
        !bitmap.createPixels(display::SBitmapCore::Premultiplied32, PlatformSurface::width(), PlatformSurface::height(), nullptr, false, false))
        return false;
    bitmap.lockBits(true);
    bitmap.ensureDecoded();
    const int32_t width = std::min(bitmap.width(), PlatformSurface::width());
    const int32_t height = std::min(bitmap.height(), PlatformSurface::height());
    const bool read = bitmap.pixels() && readPixels(bitmap.pixels(), bitmap.rowBytes(), 0, 0, width, height);
    bitmap.unlockBits();
    if (read)
        pendingReadback_ = false;
    return read;
}

bool GLRenderTexture::beginRender(const SurfaceRect* rect)
{
    if (!owner_.glRenderer())
        return false;
    const int32_t height = PlatformSurface::height();
    const SurfaceRect all{0, PlatformSurface::width(), 0, height};
    const SurfaceRect& r = rect ? *rect : all;
    if (r.empty())
        return false;
    stageRect_ = SurfaceRect{r.xMin, r.xMax, height - r.yMax, height - r.yMin};
    hasStageRect_ = rect != nullptr;
    projection_.scaleX = 2.0f / float(r.width());
    projection_.scaleY = -2.0f / float(r.height());
    projection_.offsetX = -1.0f - projection_.scaleX * float(r.xMin);
    projection_.offsetY = -1.0f - projection_.scaleY * float(r.yMax);
    return owner_.makeCurrent() && bindAsTarget(&r);
}

bool GLRenderTexture::copyFromFramebuffer(const SurfaceRect& rect)
{
    const int32_t width = PlatformSurface::width(), height = PlatformSurface::height();
    const SurfaceRect cut{std::max(rect.xMin, 0), std::min(rect.xMax, width), std::max(rect.yMin, 0), std::min(rect.yMax, height)};
    if (cut.empty() || !owner_.makeCurrent())
        return false;
    const TextureOwner::Scratch scratch = owner_.ensureScratchTexture(width, height);
    const bool borrowed = !target_;
    const bool bound = scratch.name != 0 && bindAsTarget(nullptr);
    if (bound)
        copyIntoScratch(scratch.name, cut);
    if (borrowed)
        giveBackTarget();
    return bound;
}

void GLRenderTexture::copyIntoScratch(uint32_t scratch, const SurfaceRect& cut)
{
    const int32_t height = PlatformSurface::height();
    const auto& f = gl();
    f.ActiveTexture(GL_TEXTURE0);
    f.BindTexture(GL_TEXTURE_2D, scratch);
    // Rows from the bottom, where the image's top row is the surface's highest.
    const int32_t row = height - cut.yMax;
    f.CopyTexSubImage2D(GL_TEXTURE_2D, 0, cut.xMin, row, cut.xMin, row, cut.width(), cut.height());
    f.BindTexture(GL_TEXTURE_2D, 0);
}

bool GLRenderTexture::scroll(int32_t dx, int32_t dy)
{
    GLRenderer* renderer = owner_.glRenderer();
    if (!renderer)
        return false;
    const int32_t width = PlatformSurface::width(), height = PlatformSurface::height();
    const SurfaceRect source{std::max(0, -dx), std::min(width, width - dx), std::max(0, -dy), std::min(height, height - dy)};
    if (source.empty() || (dx == 0 && dy == 0))
        return true;
    // Drawing from the texture being drawn into is undefined: the moving part goes through the
    // scratch texture.
    if (!copyFromFramebuffer(source))
        return false;
    const TextureOwner::Scratch scratch = owner_.ensureScratchTexture(width, height);
    BorrowedGLTexture moving(scratch.name, scratch.width, scratch.height, width, height, GPUTexture::kHasAlpha);
    const SurfaceRect destination{source.xMin + dx, source.xMax + dx, source.yMin + dy, source.yMax + dy};
    prepare();
    if (!renderer->pushTarget(*this))
        return false;
    // Cleared first, the destination takes the moving pixels as they are, transparent ones too.
    const display::SRECT to = pixelRect(destination);
    renderer->clear(&to, 0);
    if (renderer->setupTextureProgram(moving, pixelRect(source), to, nullptr, 0))
        renderer->drawUnitQuad();
    renderer->flushClears();
    renderer->popTarget();
    pendingReadback_ = true;
    return true;
}

bool GLRenderTexture::fillColour(const SurfaceRect* rect, uint32_t argb)
{
    GLRenderer* renderer = owner_.glRenderer();
    if (!renderer)
        return false;
    prepare();
    if (!renderer->pushTarget(*this))
        return false;
    if (rect) {
        renderer->fillRect(pixelRect(*rect), argb);
    } else {
        // A clear alone draws nothing: the colour buffer must count as used for it to be done.
        usedBuffers |= kColor;
        renderer->clear(nullptr, argb);
        renderer->flushClears();
    }
    renderer->popTarget();
    pendingReadback_ = true;
    return true;
}

} // namespace render
