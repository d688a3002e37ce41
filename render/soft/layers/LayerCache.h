#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/LayerSurfaces.h"
#include "display/bitmap/BitmapCache.h"
#include "display/render/LayerDraw.h"
#include "render/soft/raster/BitmapSurface.h"

#include <memory>

namespace display {
class SBitmapCore;
}

namespace render {

class FilterList;
class LayerCache;
struct RasterServices;

// What a layer reads of its mask's layer: the rendering (null when the mask shows nothing here), the
// target pixel its top-left pixel covers, its size and its version.
struct LayerMask {
    std::shared_ptr<display::SBitmapCore> output;
    display::SPOINT origin;
    display::SPOINT size;
    uint32_t version = 0;

    bool sameAs(const LayerCache& cache) const;
};

// A cached or filtered layer between frames: its last rendering and what it was rendered from, an item
// of the player's cache, which may evict the rendering when it is not in use.
class LayerCache : public display::LayerSurfaces, public display::BitmapCacheItem {
 public:
    LayerCache(display::BitmapCache* cache, int32_t characterKind)
        : BitmapCacheItem(cache), characterKind(characterKind)
    {
    }

    int32_t kind() const override { return filtered ? FilteredLayer : CachedLayer; }
    uint32_t byteSize() const override;
    // Text keeps its rendering: drawn again it could differ (its glyphs come from caches of their own).
    bool canPurge() const override;
    void purge() override;
    // Nothing to make here: an evicted layer renders again when it is next drawn.
    void decode() override {}
    bool rendering() const override { return busy; }
    display::SPOINT renderedSize() const override { return output ? outputSize : display::SPOINT{}; }
    // Only a shrink: the content surface holds just what reaches the target, so a smaller one says nothing.
    bool releaseUnfit(display::SPOINT need) override;

    // Whether a content surface of have pixels (0 x 0: none) must be made anew to hold need: when it
    // is too small, or when need takes less than 3/4 of its area (a shrink, which forgets the
    // capacity). capacity, the largest size asked for since, becomes the size to make it at.
    static bool needsNewSurface(display::SPOINT have, display::SPOINT need, display::SPOINT& capacity);
    // Makes the content surface (and an unfiltered layer's output, which shares its pixels) anew when
    // needsNewSurface says so for need. False when it cannot be had.
    bool ensureSurfaces(const RasterServices& services, display::SPOINT need, bool filters);
    // The filters in order over the used part of the content (its top-left pixel covering the target's
    // pixel at corner) into a new output, placed where they move that corner. False when a filter cannot
    // run or no output can be had.
    bool applyFilters(const RasterServices& services, const FilterList& filters, double contentScale,
                      display::SPOINT used, display::SPOINT corner);
    // The same for a single filter, only over the output that the dirty rectangles (target pixels) of
    // the content reach, the rest of the output kept.
    bool applyFiltersToDirty(const RasterServices& services, const FilterList& filters, double contentScale,
                             const display::SRECT* dirty, int32_t count);
    // Multiplies the used part of the content (its top-left pixel covering the target's pixel at corner)
    // by the alpha of the mask's rendering where they meet; what lies outside the mask is cleared.
    void applyLayerMask(display::SPOINT corner, display::SPOINT used, const LayerMask& mask);

    // The subtree's pixels on the target and the object's matrix of the last render.
    display::SRECT contentPixels;
    display::MATRIX matrix;
    // The colour transform drawn into the content at the last render.
    display::ColorTransform contentColor;
    // The scroll rectangle's move of the content at the last render, in pixels.
    display::SPOINT scroll;
    // The display list's content scale the filters ran at.
    double contentScale = 1;
    // The subtree as rendered over contentPixels, before any filter: where a change is rendered again.
    std::unique_ptr<BitmapSurface> content;
    // The pixels of the target rendered by the last render, whole or in part: their bounds, and how many
    // were rendered (the parts may lie apart).
    display::SRECT lastRendered;
    int64_t renderedArea = 0;
    // The rendering, premultiplied (the last filter's output when filtered), the target pixel its
    // top-left pixel covers, and the part of it in use (an unfiltered layer's content surface may be
    // larger than its content).
    std::shared_ptr<display::SBitmapCore> output;
    display::SPOINT origin;
    display::SPOINT outputSize;
    // The largest content asked for since the surface last shrank; -1 before any.
    display::SPOINT capacity{-1, -1};
    // Renders of the whole layer so far.
    uint32_t wholeRenders = 0;
    // Counts the changes of the output's pixels, so that a layer masked by this one sees them.
    uint32_t outputVersion = 0;
    // The mask's rendering the content was masked with at the last render, where it stood and its version.
    std::weak_ptr<display::SBitmapCore> maskOutput;
    display::SPOINT maskOrigin;
    uint32_t maskVersion = 0;
    bool masked = false;
    // The mask that clipped the content by its shapes at the last render.
    display::ShapeMaskState shapeMask;
    bool filtered = false;
    // The rendering of a flattened 3-D layer (LayerDraw::flattened).
    bool flattened = false;
    // Set while the layer renders.
    bool busy = false;
    int32_t characterKind;
};

} // namespace render
