// Filtered layers of the software rasterizer: the subtree rendered into a surface of its own, the filter
// chain run over it, and the output composited into the pass as a bitmap-filled rectangle.

#include "display/RenderRoot.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/LayerDraw.h"
#include "display/render/REdge.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/layers/LayerCache.h"
#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"

#include <algorithm>
#include <cstring>

namespace render {

using display::MATRIX;
using display::SPOINT;
using display::SRECT;

namespace {

// Content further outside the target than the filters spread cannot show there: a layer of an object
// much larger than the view renders only what can reach it.
SRECT reachableContent(const SRECT& content, const SRECT& target, const FilterList& filters)
{
    const SRECT unit{0, 1, 0, 1};
    const SRECT spread = filters.filteredBounds(unit);
    if (spread.isEmpty())
        return SRECT();
    const int32_t margin = std::max({-spread.xmin, spread.xmax - 1, -spread.ymin, spread.ymax - 1, 0});
    return overlap(content, grown(target, margin, margin));
}

// The subtree at pixels into a transparent surface, then each filter over the whole output of the one
// before. False when a surface cannot be had or a filter cannot run.
bool renderLayer(RasterContext& parent, const FilterList& filters, const SRECT& pixels,
                 display::LayerContent& content, LayerCache& cache)
{
    const int32_t f = parent.factor;
    std::unique_ptr<BitmapSurface> surface = makeWorkSurface(2, rectWidth(pixels), rectHeight(pixels));
    if (!surface)
        return false;
    {
        RasterContext layer(parent.services());
        layer.attachTarget(surface.get(), nullptr, f);
        layer.quality = parent.quality;
        layer.dither = parent.dither;
        layer.linearLight = parent.linearLight;
        layer.beginPass(SRECT{0, rectWidth(pixels) * f, 0, rectHeight(pixels) * f});
        layer.readDest = 1;
        content.draw(layer, SPOINT{pixels.xmin * f, pixels.ymin * f});
        layer.paint();
        content.release();
    }
    SPOINT origin{pixels.xmin, pixels.ymin};
    for (PlayerFilter* filter = filters.head(); filter; filter = filter->nextFilter) {
        const SRECT bounds = surfaceBounds(*surface);
        SRECT out;
        filter->growBounds(bounds, bounds, out, 1, PlayerFilter::Scale{});
        if (!hasArea(out))
            return false;
        std::unique_ptr<BitmapSurface> next = makeWorkSurface(2, rectWidth(out), rectHeight(out));
        if (!next || !filter->apply(surface.get(), bounds, next.get(), filter->destinationIn(bounds, out), bounds,
                                    PlayerFilter::Scale{}, &parent.services()))
            return false;
        origin = SPOINT{origin.x + out.xmin, origin.y + out.ymin};
        surface = std::move(next);
    }
    auto output = std::make_shared<display::SBitmapCore>();
    const int32_t width = surface->width(), height = surface->height();
    if (!output->createPixels(display::SBitmapCore::Premultiplied32, width, height, nullptr, false, true) ||
        !output->hasPixels())
        return false;
    output->setHasAlpha(true);
    output->lockBits(true);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(output->pixels() + std::ptrdiff_t(y) * output->rowBytes(), surface->rowAddress(y),
                    std::size_t(width) * 4);
    output->unlockBits();
    cache.output = std::move(output);
    cache.origin = origin;
    return true;
}

int32_t toFixed(int64_t pixels)
{
    return int32_t(std::clamp<int64_t>(pixels * 65536, INT32_MIN, INT32_MAX));
}

} // namespace

bool RasterContext::drawFilteredLayer(display::RenderRoot& root, const display::LayerDraw& draw,
                                      display::LayerContent& content)
{
    const auto* filters = static_cast<const FilterList*>(root.filters.get());
    if (!filters || filters->count() == 0 || !target)
        return false;
    const SRECT pixels = reachableContent(draw.contentPixels, targetClip_, *filters);
    if (!root.surfaces)
        root.surfaces = std::make_unique<LayerCache>();
    auto& cache = static_cast<LayerCache&>(*root.surfaces);
    const bool fresh = cache.output && !draw.changed && cache.contentPixels == pixels && cache.matrix == draw.matrix;
    if (!fresh) {
        cache.output.reset();
        cache.contentPixels = pixels;
        cache.matrix = draw.matrix;
        // Nothing of the layer reaches the target: drawn, with nothing to show.
        if (!hasArea(pixels))
            return true;
        if (!renderLayer(*this, *filters, pixels, content, cache)) {
            cache.output.reset();
            return false;
        }
    }
    if (!cache.output)
        return true;

    auto fill = std::make_unique<RColor>();
    setBitmapFill(*fill, &draw.colorTransform, cache.output.get(), MATRIX(), true, false);
    if (fill->kind != RColor::kindBitmap)
        return false;
    auto& data = *static_cast<BitmapFillData*>(fill->data);
    data.owner = cache.output;
    // One output pixel per target pixel, at the output's place.
    data.inverse = MATRIX();
    data.inverse.tx = toFixed(-int64_t(cache.origin.x));
    data.inverse.ty = toFixed(-int64_t(cache.origin.y));
    render::buildCache(*fill, this);
    const int32_t x0 = cache.origin.x * factor, x1 = (cache.origin.x + cache.output->width()) * factor;
    const int32_t y0 = cache.origin.y * factor, y1 = (cache.origin.y + cache.output->height()) * factor;
    auto edges = std::make_unique<REdge[]>(2);
    edges[0] = REdge::line(x0, y0, x0, y1, fill.get(), display::ruleEvenOdd, 1);
    edges[1] = REdge::line(x1, y0, x1, y1, fill.get(), display::ruleEvenOdd, 1);
    edges[0].next = &edges[1];
    fill->next = nullptr;
    addColors(edges.get(), fill.get(), draw.clip, draw.stack);
    layerFills_.push_back(std::move(fill));
    layerEdges_.push_back(std::move(edges));
    return true;
}

void RasterContext::releaseLayerFills()
{
    layerFills_.clear();
    layerEdges_.clear();
}

} // namespace render
