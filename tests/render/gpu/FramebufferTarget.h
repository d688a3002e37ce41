#pragma once

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/RenderTargetNode.h"

#include <cstdint>
#include <vector>

namespace render::testing {

// An RGBA8 framebuffer with depth and stencil that tests draw into and read back.
class FramebufferTarget final : public RenderTargetNode
{
public:
    FramebufferTarget(int32_t width, int32_t height) : width_(width), height_(height)
    {
        const auto& f = platform::eagl::mesaGLFunctions();
        f.GenFramebuffers(1, &framebuffer_);
        f.GenRenderbuffers(2, renderbuffers_);
        f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        complete_ = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        prepare();
    }
    ~FramebufferTarget() override
    {
        const auto& f = platform::eagl::mesaGLFunctions();
        f.DeleteFramebuffers(1, &framebuffer_);
        f.DeleteRenderbuffers(2, renderbuffers_);
    }

    bool bind(GLRenderer& renderer) override
    {
        if (!complete_)
            return false;
        platform::eagl::mesaGLFunctions().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        platform::eagl::mesaGLFunctions().Viewport(0, 0, width_, height_);
        return RenderTargetNode::bind(renderer);
    }
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }

    // The pixel at (x, y), y counted from the top as drawn (flipped rows), as R, G, B, A.
    std::vector<int> pixel(int32_t x, int32_t y) const
    {
        uint8_t rgba[4] = {};
        platform::eagl::mesaGLFunctions().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        platform::eagl::mesaGLFunctions().ReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Every pixel, rows from the top as drawn, each as 0xAABBGGRR.
    std::vector<uint32_t> pixels() const
    {
        std::vector<uint32_t> rows(size_t(width_) * size_t(height_));
        const auto& f = platform::eagl::mesaGLFunctions();
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        for (int32_t y = 0; y < height_; ++y)
            f.ReadPixels(0, height_ - 1 - y, width_, 1, GL_RGBA, GL_UNSIGNED_BYTE, rows.data() + size_t(y) * size_t(width_));
        return rows;
    }

private:
    int32_t width_;
    int32_t height_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {};
    bool complete_ = false;
};

} // namespace render::testing
