#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <vector>

namespace render {

class GLRenderer;

// The renderer's state of one render target: its rectangle, clip stack, deferred clears, depth
// layering and stencil bits. Targets (offscreen layers, the display's backing texture) derive
// from it and bind their framebuffer.
class RenderTargetNode
{
public:
    // Buffer bits of the deferred-clear sets (the GL clear bits).
    static constexpr uint32_t kColor = 0x4000;
    static constexpr uint32_t kDepth = 0x100;
    static constexpr uint32_t kStencil = 0x400;

    virtual ~RenderTargetNode() = default;

    // Sizes the node from its target and empties its clip stack.
    virtual void prepare();
    // Binds the target; the base part sets the scissor to the top clip and applies the stencil state.
    virtual bool bind(GLRenderer& renderer);
    // Ends drawing once the node is popped (a render texture brings what was drawn to its texture).
    virtual void finish() {}
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;

    // The top clip rectangle in target pixels (rows as the target stores them), or the whole target.
    const display::SRECT& topClip() const { return clipRects.empty() ? rect : clipRects.back(); }

    display::SRECT rect;
    std::vector<display::SRECT> clipRects;
    // 0 scissor, 1 stencil mask.
    std::vector<uint8_t> clipKinds;

    uint32_t pendingClears = 0;
    uint32_t scheduledClears = 0;
    uint32_t usedBuffers = 0;
    uint32_t clearColor = 0;
    // 0 clears depth to 1, otherwise one step below.
    int32_t clearDepth = 0;
    uint32_t clearStencilMask = 0;
    display::SRECT colorClearRect;
    display::SRECT depthClearRect;
    display::SRECT stencilClearRect;

    float screenDepth = 0.999f;
    float depthStep = 0.001f;

    int32_t stencilLevels = 0;
    uint32_t levelBit = 0;
    uint32_t maskWriteBits = 0;
    uint32_t maskTestBits = 0;
    uint32_t fillWriteBits = 0;
    uint32_t fillTestBits = 0;
};

} // namespace render
