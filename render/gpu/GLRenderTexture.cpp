#include "render/gpu/GLRenderTexture.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/TextureOwner.h"
#include "render/gpu/TextureSampling.h"

#include <GLES2/gl2ext.h>

#include <cstring>
#include <memory>
#include <new>

namespace render {

namespace {

using platform::eagl::gl;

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
    if ((framebuffer_ || colourTexture_ || depthStencil_) && owner_.makeCurrent()) {
        const auto& f = gl();
        if (framebuffer_)
            f.DeleteFramebuffers(1, &framebuffer_);
        if (depthStencil_)
            f.DeleteRenderbuffers(1, &depthStencil_);
        if (colourTexture_)
            f.DeleteTextures(1, &colourTexture_);
    }
    framebuffer_ = depthStencil_ = colourTexture_ = 0;
    GLTexture::releaseGL();
}

bool GLRenderTexture::bindAsTarget(const SurfaceRect* rect)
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
    const auto& f = gl();
    if (framebuffer_ == 0) {
        // Depth and stencil serve the renderer's masks and depth layers.
        f.GenRenderbuffers(1, &depthStencil_);
        f.BindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, allocatedWidth_, allocatedHeight_);
        f.GenFramebuffers(1, &framebuffer_);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, drawn, 0);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
        if (f.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
    } else {
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    }
    // The image lies in the allocation's first rows and columns, top row highest.
    const SurfaceRect all{0, PlatformSurface::width(), 0, PlatformSurface::height()};
    const SurfaceRect& r = rect ? *rect : all;
    f.Viewport(r.xMin, PlatformSurface::height() - r.yMax, r.width(), r.height());
    return true;
}

bool GLRenderTexture::bind(GLRenderer& renderer)
{
    return bindAsTarget(nullptr) && RenderTargetNode::bind(renderer);
}

void GLRenderTexture::endRender()
{
    if (colourTexture_ == 0 || texture_ == 0 || framebuffer_ == 0 || !owner_.makeCurrent())
        return;
    const auto& f = gl();
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    f.ActiveTexture(GL_TEXTURE0);
    f.BindTexture(GL_TEXTURE_2D, texture_);
    f.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, PlatformSurface::width(), PlatformSurface::height());
    f.BindTexture(GL_TEXTURE_2D, 0);
}

bool GLRenderTexture::readPixels(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!destination || width <= 0 || height <= 0 || !owner_.makeCurrent() || !bindAsTarget(nullptr))
        return false;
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
        for (int32_t px = 0; px < width; ++px, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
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

} // namespace render
