#pragma once

#include "render/gpu/GLTexture.h"
#include "render/gpu/RenderTargetNode.h"

#include <cstdint>
#include <memory>

namespace display {
class SBitmapCore;
}

namespace render {

class GLRenderTarget;

// A texture surface the GL renderer draws into and that is read back. The display's own backing
// (flag 0x800) has no texture of its own while the display has a renderer: it draws through the
// display's screen. Other render targets (flag 0x4000) draw into a colour texture of their own,
// copied into the sampled texture when a render ends (with 0x2000 they draw into the sampled one).
class GLRenderTexture final : public GLTexture, public RenderTargetNode
{
public:
    GLRenderTexture(TextureOwner& owner, int32_t width, int32_t height, uint32_t flags) : GLTexture(owner, width, height, flags)
    {
    }
    ~GLRenderTexture() override;

    bool allocate() override;
    void releaseGL() override;
    void forgetGL() override;
    bool hasContent() const override;
    int64_t byteSize() const override { return int64_t(PlatformSurface::width()) * PlatformSurface::height() * 4; }

    // Makes this surface the current GL target over the rectangle (all of it without one), through
    // a render target borrowed from the display context; false for a surface that is no render
    // target or when no target can be built for it.
    bool bindAsTarget(const SurfaceRect* rect, bool screenLike = true);
    // What was drawn in the rectangle (rows from the bottom; all of it without one) reaches the
    // sampled texture, and the borrowed target goes back to the display context.
    void endRender(const SurfaceRect* rows = nullptr);
    bool holdsTarget() const { return target_ != nullptr; }
    // Pixels of the rectangle (x, y from the top) as upright B, G, R, A rows.
    bool readPixels(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width, int32_t height);
    // Set by every allocation and every render until the pixels are read back.
    bool pendingReadback() const { return pendingReadback_; }
    void clearPendingReadback() { pendingReadback_ = false; }
    // 1 / allocated width and height: the texture coordinates of one pixel.
    float coordinateScaleX() const { return scaleX_; }
    float coordinateScaleY() const { return scaleY_; }
    // The texture that holds what was drawn, for sampling on unit 0.
    bool bindForSampling();

    // The bitmap takes what was drawn: a bitmap without pixels gets 32-bit pixels of its own size
    // first; one whose pixels are current (nothing drawn since the last read) is left alone. False
    // for pixels of another format, which the read would corrupt.
    bool readIntoBitmap(display::SBitmapCore& bitmap);
    // Where a render through the display's renderer draws: the rectangle (y from the top; all of it
    // without one) becomes the stage rectangle, in rows from the bottom, and the projection maps it
    // onto the clip space. False without a renderer or for an empty rectangle.
    struct Projection {
        float scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
    };
    bool beginRender(const SurfaceRect* rect);
    const SurfaceRect& stageRect() const { return stageRect_; }
    bool hasStageRect() const { return hasStageRect_; }
    const Projection& projection() const { return projection_; }
    // Copies the rectangle (y from the top), cut to the surface, of what was drawn into the
    // display's scratch texture at the same place.
    bool copyFromFramebuffer(const SurfaceRect& rect);
    // Moves the content by the offsets; what moves off the surface is lost, what it uncovers stays.
    bool scroll(int32_t dx, int32_t dy);
    // Fills the rectangle (y from the top; all of it without one) with the ARGB colour through the
    // display's renderer.
    bool fillColour(const SurfaceRect* rect, uint32_t argb);

    // RenderTargetNode
    bool bind(GLRenderer& renderer) override;
    // Ends the render for the top clip: only what may have been drawn is copied.
    void finish() override;
    int32_t width() const override { return PlatformSurface::width(); }
    int32_t height() const override { return PlatformSurface::height(); }

private:
    void giveBackTarget();
    bool readBoundPixels(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y, int32_t width, int32_t height);
    void copyIntoScratch(uint32_t scratch, const SurfaceRect& cut);

    uint32_t colourTexture_ = 0;
    std::unique_ptr<GLRenderTarget> target_;
    bool targetScreenLike_ = true;
    float scaleX_ = 0;
    float scaleY_ = 0;
    bool pendingReadback_ = true;
    SurfaceRect stageRect_;
    bool hasStageRect_ = false;
    Projection projection_;
};

} // namespace render
