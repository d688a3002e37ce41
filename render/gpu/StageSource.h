#pragma once

#include "render/gpu/DisplayParams.h"
#include "render/gpu/PlatformSurface.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace render {

// What a display context reads of its View and the View's display list.
class StageSource
{
public:
    virtual bool hasDisplayList() const = 0;
    // 0xRRGGBB.
    virtual uint32_t backgroundColour() const = 0;
    // The View's render mode; 5 is transparent.
    virtual int32_t viewRenderMode() const = 0;
    // The display list's dirty rectangles of this frame in surface pixels; empty when it has none.
    virtual std::vector<SurfaceRect> dirtyRects() const = 0;
    virtual bool visible() const = 0;
    // The display list's stage quality, when there is one: the screen's antialias level follows it.
    virtual std::optional<int32_t> stageQuality() const { return std::nullopt; }
    // The GL context went: the View's first Stage3D context is disposed of as lost.
    virtual void stage3DContextLost() const {}
    // The display list is to draw the rectangle of surface pixels again.
    virtual void invalidate(const SurfaceRect&) const {}
    // The GPU ran out of memory or its context failed: the player learns it once.
    virtual void gpuFailed() const {}
    // The GL context was made again after a teardown: the player's GPU listeners hear it.
    virtual void gpuContextChanged() const {}
    // The application descriptor's "depthAndStencil", when it fixed one.
    virtual std::optional<bool> descriptorDepthAndStencil() const { return std::nullopt; }
    // The surface a GL context draws to, over the drawable's size already in params; false when
    // the surface cannot be described. The default: shown as visible() says, 8-bit channels, the
    // descriptor's depth wish, retained backing and multisampling allowed (a GL context exists).
    virtual bool describeSurface(DisplayParams& params) const;

protected:
    ~StageSource() = default;
};

} // namespace render
