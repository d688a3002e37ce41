#pragma once

#include "display/Geometry.h"
#include "render/gpu/GPUTexture.h"

#include <cstdint>

namespace render {

class GLRenderer;

// A plain GL texture the renderer makes for gradient ramps, atlases and filters. Allocation clamps
// the size to the largest texture and refuses one above the largest surface; uploads convert
// between the pixel formats and resample when the allocation is smaller than the request.
class RendererTexture final : public GPUTexture
{
public:
    static constexpr int32_t kNoFormat = 16;

    RendererTexture(GLRenderer& renderer, uint32_t formatFlags);
    ~RendererTexture() override;
    RendererTexture(const RendererTexture&) = delete;
    RendererTexture& operator=(const RendererTexture&) = delete;

    bool isValid() const { return name_ != 0 && !lost_; }
    bool allocate(int32_t width, int32_t height, int32_t formatIndex);
    // Pixels of the source format (palette: 256 B, G, R, A entries for the palette formats).
    bool upload(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat,
                const uint8_t* palette = nullptr);
    // Clears the rectangle (texture pixels, y down; all of it without one) to the ARGB colour.
    bool clear(const display::SRECT* rect, uint32_t argb);
    // Draws the source's rectangle onto the destination rectangle (texture pixels, y down) with
    // the blend mode.
    bool copyFrom(GPUTexture& source, const display::SRECT& sourceRect, const display::SRECT& destination, int32_t blendMode);
    // Deletes the GL texture (only forgets it when the context is gone).
    void release(bool contextGone);
    void release(GLRenderer*, bool) override { release(false); }
    // The context lost its objects: the texture must be allocated again.
    void markLost() { lost_ = true; }
    // The context lets go of its objects while current (the name is deleted) or is gone (the name
    // is only forgotten); the next allocation makes the texture again.
    void onContextRelease() { release(false); }
    void onContextDestroyed() { release(true); }

    bool bind(int32_t unit, int32_t mode) override;
    void unbind(int32_t unit) override;
    int32_t width() const override { return allocWidth_; }
    int32_t height() const override { return allocHeight_; }
    uint32_t formatFlags() const override { return formatFlags_; }
    int32_t contentWidth() const override { return requestedWidth_; }
    int32_t contentHeight() const override { return requestedHeight_; }

    uint32_t name() const { return name_; }
    int32_t formatIndex() const { return formatIndex_; }

private:
    // Runs the drawing with a pooled target over this texture pushed on the renderer.
    template <typename Draw>
    bool drawInto(Draw draw);

    GLRenderer& renderer_;
    uint32_t formatFlags_;
    uint32_t name_ = 0;
    bool lost_ = false;
    int32_t formatIndex_ = kNoFormat;
    int32_t allocWidth_ = 0;
    int32_t allocHeight_ = 0;
    int32_t requestedWidth_ = 0;
    int32_t requestedHeight_ = 0;
    int32_t filter_;
};

} // namespace render
