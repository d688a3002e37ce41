#pragma once

#include "render/gpu/PlatformSurface.h"

#include <cstdint>
#include <vector>

namespace render {

struct GLCapabilities;
struct MultisampleTables;

// What a render target needs of the display context that owns it: the capabilities and
// multisample tables it builds from, and the context's cached framebuffer binding and viewport.
class RenderTargetHost
{
public:
    virtual const GLCapabilities& capabilities() const = 0;
    virtual const MultisampleTables& multisampleTables() const = 0;
    virtual void bindFramebuffer(uint32_t name) = 0;
    virtual void setViewport(int32_t x0, int32_t x1, int32_t y0, int32_t y1, float scale) = 0;
    // Bits of the context's cached state that no longer hold (0x01 the framebuffer binding).
    virtual void setDirtyBits(uint32_t bits) = 0;

protected:
    ~RenderTargetHost() = default;
};

// The framebuffers one render target draws through: the screen (the layer's renderbuffer
// attached from outside), an offscreen set of renderbuffers, or a texture. With multisampling
// (or supersampling) it draws into a renderbuffer of its own and `resolve` brings the result into
// the final colour buffer. Setters only record the wish; the next bind builds.
class GLRenderTarget
{
public:
    explicit GLRenderTarget(RenderTargetHost& host) : host_(host) {}
    ~GLRenderTarget() { release(); }
    GLRenderTarget(const GLRenderTarget&) = delete;
    GLRenderTarget& operator=(const GLRenderTarget&) = delete;

    void setScreenSize(int32_t width, int32_t height);
    void setOffscreenSize(int32_t width, int32_t height);
    // The target draws into (or resolves into) the texture of the given allocated size; with
    // drawStraight it never draws into a renderbuffer of its own.
    // Another texture of the same size is attached at the next bind without a rebuild.
    void setTextureTarget(uint32_t texture, int32_t width, int32_t height, bool drawStraight);
    void setLevel(int32_t level) { level_ = level; }
    void setScreenLike(bool screenLike) { screenLike_ = screenLike; }
    void setDepthStencil(bool wanted) { depthStencil_ = wanted; }
    // The layer's colour renderbuffer, the screen's final colour buffer; force rebuilds even when
    // the name is the same (the layer took new storage).
    bool attachExternalRenderbuffer(uint32_t renderbuffer, bool force);

    // Builds when needed and binds the drawing framebuffer; with setViewport the viewport becomes
    // the rectangle (the whole drawing size without one). False when the target cannot be built.
    bool bind(const SurfaceRect* viewport, bool setViewport);
    // The texture leaves every framebuffer; the target keeps its renderbuffers for the next user.
    void detachTexture();
    bool bindResultTexture(int32_t unit, int32_t filter);
    // Brings what was drawn in the rectangle (the whole target without one) into the final colour
    // buffer; nothing to do when the target draws straight into it.
    void resolve(const SurfaceRect* rect);
    // Deletes every GL object of the target's own; the next bind builds again.
    void release();
    // The context that made the names is gone: they are dropped without a GL call.
    void forgetNames();

    bool screenLike() const { return screenLike_; }
    bool builtScreenLike() const { return built_.screenLike; }
    int32_t requestedWidth() const { return width_; }
    int32_t requestedHeight() const { return height_; }
    int32_t drawingWidth() const { return drawingWidth_; }
    int32_t drawingHeight() const { return drawingHeight_; }
    int32_t allocatedWidth() const { return allocatedWidth_; }
    int32_t allocatedHeight() const { return allocatedHeight_; }
    float scaleFactor() const { return factor_; }
    int32_t builtLevel() const { return built_.level; }
    bool builtDepthStencil() const { return built_.depthStencil; }
    int32_t framebufferCount() const { return framebufferCount_; }
    uint32_t drawingFramebuffer() const { return framebuffers_[0]; }
    // A setter asked for something other than what was built, or nothing was built yet.
    bool needsRebuild() const;

    // Renderbuffer slots.
    enum Slot { kColour = 0, kExternal = 1, kDepth = 2, kStencil = 3, kDepthStencil = 4, kCoverage = 5, kSlots = 7 };
    uint32_t renderbuffer(int32_t slot) const { return renderbuffers_[slot].name; }
    int32_t renderbufferSamples(int32_t slot) const { return renderbuffers_[slot].samples; }

    // A present step: 0 blit, 1 resolve through the vendor entry point, 2 copy into the texture.
    struct Step {
        int32_t mode = 0;
        int32_t source = 0;
        int32_t destination = 0;
    };
    const std::vector<Step>& steps() const { return steps_; }

private:
    struct Renderbuffer {
        uint32_t name = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t samples = 0;
    };
    bool build();
    // A renderbuffer in the slot of at least (exactly, with exact) the size, made or kept.
    bool ensureRenderbuffer(int32_t slot, const uint32_t* formats, int32_t formatCount, int32_t width, int32_t height,
                            int32_t samples, int32_t coverage, bool exact);
    void deleteRenderbuffer(int32_t slot);

    RenderTargetHost& host_;
    bool rebuild_ = true;
    bool screen_ = false;
    bool drawStraight_ = false;
    uint32_t texture_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t drawingWidth_ = 0;
    int32_t drawingHeight_ = 0;
    int32_t allocatedWidth_ = 0;
    int32_t allocatedHeight_ = 0;
    float factor_ = 1;
    int32_t level_ = 0;
    bool screenLike_ = false;
    bool depthStencil_ = false;
    // The wishes the framebuffers were last built for.
    struct Built {
        bool screen = false;
        bool texture = false;
        bool drawStraight = false;
        int32_t width = 0;
        int32_t height = 0;
        int32_t level = -1;
        bool screenLike = false;
        // Depth and stencil attached: always for targets that are not screen-like.
        bool depthStencil = false;
    } built_;
    bool drawsIntoRenderbuffer_ = false;
    int32_t framebufferCount_ = 0;
    uint32_t framebuffers_[3] = {0, 0, 0};
    Renderbuffer renderbuffers_[kSlots];
    std::vector<Step> steps_;
};

} // namespace render
