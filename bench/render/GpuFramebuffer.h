#pragma once

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/RenderTargetNode.h"

#include <cstdint>

namespace benchgpu {

// An RGBA framebuffer with depth and stencil on the current context, as the GL renderer's frame target.
class Framebuffer final : public render::RenderTargetNode
{
public:
    Framebuffer(int32_t width, int32_t height) : width_(width), height_(height)
    {
        const auto& f = platform::eagl::gl();
        f.GenFramebuffers(1, &framebuffer_);
        f.GenRenderbuffers(2, renderbuffers_);
        f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        prepare();
    }
    ~Framebuffer() override
    {
        platform::eagl::gl().DeleteFramebuffers(1, &framebuffer_);
        platform::eagl::gl().DeleteRenderbuffers(2, renderbuffers_);
    }
    bool bind(render::GLRenderer& renderer) override
    {
        platform::eagl::gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        platform::eagl::gl().Viewport(0, 0, width_, height_);
        return RenderTargetNode::bind(renderer);
    }
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }

private:
    int32_t width_;
    int32_t height_;
    GLuint framebuffer_ = 0, renderbuffers_[2] = {};
};

} // namespace benchgpu
