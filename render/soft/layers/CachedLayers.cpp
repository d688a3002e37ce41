// Cached and filtered layers of the software rasterizer: the subtree rendered into a surface of its own,
// the filter chain run over it, the output kept between frames and composited into the pass as a
// bitmap-filled rectangle.

#include "display/RenderRoot.h"
#include "display/SCharacter.h"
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

// The subtree at pixels into a transparent surface, then each filter (if any) over the whole output of
// the one before. False when a surface cannot be had or a filter cannot run.
bool renderLayer(RasterContext& parent, const FilterList* filters, const SRECT& pixels,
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
    for (PlayerFilter* filter = filters ? filters->head() : nullptr; filter; filter = filter->nextFilter) {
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

// The whole-pixel move from one render matrix to another; false when the linear parts differ or the
// translation moves by a fraction of a pixel, which would draw the content at another phase.
bool wholePixelMove(const MATRIX& from, const MATRIX& to, int32_t f, SPOINT& move)
{
    if (from.mode != to.mode || from.a != to.a || from.b != to.b || from.c != to.c || from.d != to.d)
        return false;
    const int64_t dx = int64_t(to.tx) - from.tx, dy = int64_t(to.ty) - from.ty;
    if (dx % f || dy % f)
        return false;
    move = SPOINT{int32_t(dx / f), int32_t(dy / f)};
    return true;
}

} // namespace

uint32_t LayerCache::byteSize() const
{
    return output ? uint32_t(output->height()) * uint32_t(output->rowBytes()) : 0;
}

bool LayerCache::canPurge() const
{
    using Kind = display::SCharacter::Kind;
    return !busy && characterKind != Kind::StaticText && characterKind != Kind::EditText &&
           characterKind != Kind::TextLine;
}

void LayerCache::purge()
{
    output.reset();
    removeFromCache();
}

bool RasterContext::drawLayer(display::RenderRoot& root, const display::LayerDraw& draw, display::LayerContent& content)
{
    const auto* filters = draw.filtered ? static_cast<const FilterList*>(root.filters.get()) : nullptr;
    if (!target || (draw.filtered && (!filters || filters->count() == 0)))
        return false;
    const SRECT pixels = filters ? reachableContent(draw.contentPixels, targetClip_, *filters)
                                 : overlap(draw.contentPixels, targetClip_);
    auto* cache = static_cast<LayerCache*>(root.surfaces.get());
    if (!cache || cache->cache() != draw.cache) {
        root.surfaces = std::make_unique<LayerCache>(draw.cache, draw.characterKind);
        cache = static_cast<LayerCache*>(root.surfaces.get());
    }
    cache->characterKind = draw.characterKind;
    SPOINT move;
    const bool kept = cache->output && !draw.changed && cache->filtered == draw.filtered &&
                      wholePixelMove(cache->matrix, draw.matrix, factor, move) &&
                      moved(cache->contentPixels, move.x, move.y) == pixels;
    cache->contentPixels = pixels;
    cache->matrix = draw.matrix;
    if (kept) {
        cache->origin = SPOINT{cache->origin.x + move.x, cache->origin.y + move.y};
        cache->touch();
    } else {
        cache->purge();
        cache->filtered = draw.filtered;
        // Nothing of the layer reaches the target: drawn, with nothing to show.
        if (!hasArea(pixels))
            return true;
        cache->busy = true;
        const bool rendered = renderLayer(*this, filters, pixels, content, *cache);
        cache->busy = false;
        if (!rendered) {
            cache->output.reset();
            return false;
        }
        cache->markUsed();
    }
    if (!cache->output)
        return true;

    auto fill = std::make_unique<RColor>();
    setBitmapFill(*fill, &draw.colorTransform, cache->output.get(), MATRIX(), true, false);
    if (fill->kind != RColor::kindBitmap)
        return false;
    auto& data = *static_cast<BitmapFillData*>(fill->data);
    data.owner = cache->output;
    // One output pixel per target pixel, at the output's place.
    data.inverse = MATRIX();
    data.inverse.tx = toFixed(-int64_t(cache->origin.x));
    data.inverse.ty = toFixed(-int64_t(cache->origin.y));
    render::buildCache(*fill, this);
    const int32_t x0 = cache->origin.x * factor, x1 = (cache->origin.x + cache->output->width()) * factor;
    const int32_t y0 = cache->origin.y * factor, y1 = (cache->origin.y + cache->output->height()) * factor;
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
