#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/LayerSurfaces.h"
#include "display/bitmap/BitmapCache.h"
#include "render/gpu/GPUTexture.h"

#include <cstdint>
#include <memory>

namespace render {

class GLRenderer;
class OffscreenTarget;

// A cached layer's rendering kept between frames on the GPU: a render target of the layer's size
// made through one renderer, an item of the player's cache, which may evict it when it is not in
// use, and a listener of that renderer, which takes it back when its context goes.
class GLLayerSurface final : public display::LayerSurfaces, public display::BitmapCacheItem, public GPUTexture
{
public:
    GLLayerSurface(display::BitmapCache* cache, int32_t characterKind);
    ~GLLayerSurface() override;

    // The target to render the layer into at width x height through renderer: the kept one when it
    // is that renderer's and of that size (fresh false), else a new one, its content undefined
    // (fresh true). Null when none can be made.
    OffscreenTarget* targetFor(GLRenderer& renderer, int32_t width, int32_t height, bool& fresh);
    // Holds a rendering made through renderer.
    bool holds(const GLRenderer& renderer) const { return target_ && renderer_ == &renderer; }
    // Lets go of the target and of the renderer.
    void releaseTarget();

    // display::BitmapCacheItem
    int32_t kind() const override { return CachedLayer; }
    uint32_t byteSize() const override;
    // Text keeps its rendering, as on the software path; so does a layer while it renders.
    bool canPurge() const override;
    void purge() override;
    // An evicted layer renders again when it is next drawn.
    void decode() override {}

    // GPUTexture: the kept target's texture.
    bool bind(int32_t unit, int32_t mode) override;
    void unbind(int32_t unit) override;
    int32_t width() const override;
    int32_t height() const override;
    uint32_t formatFlags() const override { return kHasAlpha; }
    void release(GLRenderer*, bool) override { releaseTarget(); }

    // What the kept rendering was made from: the target pixels it covers, the object's render matrix,
    // the colour transform drawn into it and the scroll rectangle's move of the content.
    display::SRECT contentPixels;
    display::MATRIX matrix;
    display::ColorTransform contentColor;
    display::SPOINT scroll;
    // Renders of the whole layer so far, and the target pixels the last render covered.
    uint32_t wholeRenders = 0;
    display::SRECT lastRendered;
    // Runs of a filtered layer's filters over the kept rendering.
    uint32_t filterRuns = 0;
    // Set while the layer renders.
    bool busy = false;
    int32_t characterKind;

private:
    GLRenderer* renderer_ = nullptr;
    std::unique_ptr<OffscreenTarget> target_;
};

} // namespace render
