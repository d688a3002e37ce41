#include "render/gpu/OffscreenTarget.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/TextureSampling.h"

#include <GLES2/gl2ext.h>

namespace render {

namespace {

using platform::eagl::gl;

} // namespace

OffscreenTarget::OffscreenTarget(int32_t width, int32_t height) : width_(width), height_(height)
{
    const auto& f = gl();
    f.GenTextures(1, &texture_);
    f.BindTexture(GL_TEXTURE_2D, texture_);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    setClampedSampling(f, GL_NEAREST);
    f.BindTexture(GL_TEXTURE_2D, 0);
    f.GenRenderbuffers(1, &depthStencil_);
    f.BindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    f.GenFramebuffers(1, &framebuffer_);
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    complete_ = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    prepare();
}

bool OffscreenTarget::attachTexture(uint32_t name)
{
    const auto& f = gl();
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name ? name : texture_, 0);
    complete_ = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return complete_;
}

OffscreenTarget::~OffscreenTarget()
{
    const auto& f = gl();
    if (framebuffer_)
        f.DeleteFramebuffers(1, &framebuffer_);
    if (depthStencil_)
        f.DeleteRenderbuffers(1, &depthStencil_);
    if (texture_)
        f.DeleteTextures(1, &texture_);
}

bool OffscreenTarget::bind(GLRenderer& renderer)
{
    if (!complete_)
        return false;
    gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl().Viewport(0, 0, width_, height_);
    return RenderTargetNode::bind(renderer);
}

bool OffscreenTarget::bind(int32_t unit, int32_t mode)
{
    bindFilteredTexture(gl(), unit, texture_, mode);
    return true;
}

void OffscreenTarget::unbind(int32_t unit)
{
    gl().ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    gl().BindTexture(GL_TEXTURE_2D, 0);
}

} // namespace render
