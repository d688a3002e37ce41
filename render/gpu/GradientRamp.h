#pragma once

#include "display/ColorTransform.h"
#include "render/gpu/GPUFill.h"

#include <cstdint>
#include <memory>

namespace render {

class GLRenderer;
class RendererTexture;

// The 256 x 1 colour ramp of a gradient under a colour transform, uploaded on first use and again
// after the context lost it.
class GradientRamp
{
public:
    static constexpr int32_t kSlots = 512;
    // Ramps kept per slot: a gradient under a changing colour transform must not pile up textures.
    static constexpr size_t kRampsPerSlot = 4;
    static constexpr int32_t kWidth = 256;

    GradientRamp(const GPUGradientFill& gradient, const display::ColorTransform* transform);
    ~GradientRamp();

    // The ramp's cache slot for a gradient and a colour transform (null or identity: none).
    static uint32_t slot(const GPUGradientFill& gradient, const display::ColorTransform* transform);
    // The slot the ramp's gradient and colour transform hash to.
    uint32_t home() const { return home_; }
    // Takes another gradient and colour transform: the colours go up again at the next bind.
    void reset(const GPUGradientFill& gradient, const display::ColorTransform* transform);
    // Equal in stops and colour transform.
    bool matches(const GPUGradientFill& gradient, const display::ColorTransform* transform) const;
    // Premultiplied R, G, B, A bytes of the 256 entries.
    static void buildColors(const GPUGradientFill& gradient, const display::ColorTransform* transform, uint8_t out[kWidth * 4]);

    // Uploads when needed and binds the ramp on the unit with linear filtering.
    bool bind(GLRenderer& renderer, int32_t unit);

private:
    GPUGradientFill stops_;
    uint32_t home_ = 0;
    bool needsUpload_ = true;
    bool transformed_ = false;
    display::ColorTransform transform_;
    std::unique_ptr<RendererTexture> texture_;
};

} // namespace render
