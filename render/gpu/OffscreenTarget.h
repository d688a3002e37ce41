#pragma once

#include "render/gpu/GPUTexture.h"
#include "render/gpu/RenderTargetNode.h"

#include <cstdint>

namespace render {

// A pooled offscreen layer: an RGBA texture with depth and stencil, drawn into as a render target
// and then sampled to composite it.
class OffscreenTarget final : public RenderTargetNode, public GPUTexture
{
public:
    OffscreenTarget(int32_t width, int32_t height);
    ~OffscreenTarget() override;
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // The framebuffer is complete.
    bool isValid() const { return complete_; }
    // Draws into another texture of the target's size instead of its own (0: its own again).
    bool attachTexture(uint32_t name);
    // The context that made the names is gone: they are dropped without a GL call.
    void forgetNames() { texture_ = depthStencil_ = framebuffer_ = 0; complete_ = false; }

    bool bind(GLRenderer& renderer) override;
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }

    bool bind(int32_t unit, int32_t mode) override;
    void unbind(int32_t unit) override;
    uint32_t formatFlags() const override { return kHasAlpha; }

private:
    int32_t width_;
    int32_t height_;
    uint32_t texture_ = 0;
    uint32_t depthStencil_ = 0;
    uint32_t framebuffer_ = 0;
    bool complete_ = false;
};

} // namespace render
