// Cached and filtered layers of the software rasterizer: the subtree rendered into a surface of its own,
// the filter chain run over it, the output kept between frames and put into the pass, blitted straight
// into the target or composited as a bitmap-filled rectangle.

#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/LayerDraw.h"
#include "display/render/REdge.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/geometry/Layer3DGeometry.h"
#include "render/soft/geometry/ProjectedLayer.h"
#include "render/soft/layers/LayerCache.h"
#include "render/soft/layers/SurfaceOperations.h"
#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/ProjectedFill.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace render {

using display::MATRIX;
using display::SPOINT;
using display::SRECT;

namespace {

// How far the filters spread a pixel's effect at the content scale, in pixels, in any direction.
int32_t filterReach(const FilterList& filters, double contentScale)
{
    const SRECT spread = filters.filteredBounds(SRECT{0, 1, 0, 1}, contentScale);
    if (spread.isEmpty())
        return -1;
    return std::max({-spread.xmin, spread.xmax - 1, -spread.ymin, spread.ymax - 1, 0});
}

// Content further outside the target than the filters spread cannot show there: a layer of an object
// much larger than the view renders only what can reach it.
SRECT reachableContent(const SRECT& content, const SRECT& target, const FilterList& filters, double contentScale)
{
    const int32_t reach = filterReach(filters, contentScale);
    return reach < 0 ? SRECT() : overlap(content, grown(target, reach, reach));
}

// Filters whose output at a pixel depends only on the source within their reach, the same wherever the
// source lies: a part of the output can be made again from a part of the source.
bool filtersLocally(const FilterList& filters)
{
    const PlayerFilter* filter = filters.head();
    return filters.count() == 1 && filter->kind() != PlayerFilter::DisplacementMap && filter->kind() != PlayerFilter::Shader;
}

// Draws what of the subtree meets region (target pixels) into surface, whose top-left pixel covers the
// target's pixel at origin, over transparent pixels.
void drawContent(RasterContext& parent, BitmapSurface& surface, const SPOINT& origin, const SRECT& region,
                 display::LayerContent& content)
{
    const int32_t f = parent.factor;
    const SRECT local = overlap(moved(region, -origin.x, -origin.y), surfaceBounds(surface));
    if (!hasArea(local))
        return;
    for (int32_t y = local.ymin; y < local.ymax; ++y)
        std::memset(surface.rowAddress(y) + std::ptrdiff_t(local.xmin) * 4, 0, std::size_t(rectWidth(local)) * 4);
    RasterContext layer(parent.services());
    layer.attachTarget(&surface, nullptr, f);
    layer.quality = parent.quality;
    layer.dither = parent.dither;
    layer.linearLight = parent.linearLight;
    layer.beginPass(SRECT{local.xmin * f, local.xmax * f, local.ymin * f, local.ymax * f});
    layer.readDest = 1;
    content.draw(layer, SPOINT{origin.x * f, origin.y * f}, moved(local, origin.x, origin.y));
    layer.paint();
    content.release();
}

// Each filter over the whole output of the one before, from sourceRect of source, whose top-left pixel
// covers the target's pixel at origin; origin becomes the output's. A filter that cannot run (no work surface,
// a format it does not take) is passed over, so the others still show. Null when none ran or the bounds
// come to nothing.
std::unique_ptr<BitmapSurface> runFilterChain(BitmapSurface& source, const SRECT& sourceRect, SPOINT& origin,
                                              const FilterList& filters, double contentScale, const RasterServices& services)
{
    const PlayerFilter::Scale scale{contentScale, contentScale};
    std::unique_ptr<BitmapSurface> output;
    for (PlayerFilter* filter = filters.head(); filter; filter = filter->nextFilter) {
        BitmapSurface& input = output ? *output : source;
        const SRECT bounds = output ? surfaceBounds(input) : sourceRect;
        SRECT out;
        filter->growBounds(bounds, bounds, out, 1, scale);
        if (!hasArea(out))
            return nullptr;
        std::unique_ptr<BitmapSurface> next = makeWorkSurface(2, rectWidth(out), rectHeight(out));
        if (!next || !filter->apply(&input, bounds, next.get(), filter->destinationIn(bounds, out), bounds,
                                    scale, &services))
            continue;
        origin = SPOINT{origin.x + out.xmin, origin.y + out.ymin};
        output = std::move(next);
    }
    return output;
}

} // namespace

void LayerCache::applyLayerMask(SPOINT corner, SPOINT used, const LayerMask& mask)
{
    const SRECT layer{0, used.x, 0, used.y};
    const SRECT masking = mask.output ? moved(SRECT{0, mask.size.x, 0, mask.size.y}, mask.origin.x - corner.x, mask.origin.y - corner.y)
                                      : SRECT();
    const SRECT both = overlap(layer, masking);
    if (hasArea(both)) {
        mask.output->lockBits(false);
        for (int32_t y = both.ymin; y < both.ymax; ++y) {
            const uint8_t* maskRow = mask.output->pixels() + std::ptrdiff_t(y - masking.ymin) * mask.output->rowBytes();
            multiplyByAlpha(reinterpret_cast<uint32_t*>(content->rowAddress(y)) + both.xmin,
                            reinterpret_cast<const uint32_t*>(maskRow) + (both.xmin - masking.xmin), rectWidth(both));
        }
        mask.output->unlockBits();
    }
    SRECT outside[4];
    const int32_t count = rectDifference(both, layer, outside);
    for (int32_t i = 0; i < count; ++i)
        fillSurfaceRect(*content, outside[i], 0);
}

namespace {

// Copies the pixels of surface in rect (surface pixels) into bitmap, rect's corner landing at at.
void copyPixels(const BitmapSurface& surface, const SRECT& rect, display::SBitmapCore& bitmap, const SPOINT& at)
{
    bitmap.lockBits(true);
    for (int32_t y = rect.ymin; y < rect.ymax; ++y)
        std::memcpy(bitmap.pixels() + std::ptrdiff_t(at.y + y - rect.ymin) * bitmap.rowBytes() + std::ptrdiff_t(at.x) * 4,
                    const_cast<BitmapSurface&>(surface).rowAddress(y) + std::ptrdiff_t(rect.xmin) * 4,
                    std::size_t(rectWidth(rect)) * 4);
    bitmap.unlockBits();
}

// Every pixel of rect (bitmap pixels) is opaque: the bitmap hides whatever lies under it there. Reading it
// costs far less than painting what it hides.
bool opaqueOver(display::SBitmapCore& bitmap, const SRECT& rect)
{
    bitmap.lockBits(false);
    bool opaque = bitmap.pixels() != nullptr;
    for (int32_t y = rect.ymin; opaque && y < rect.ymax; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bitmap.pixels() + std::ptrdiff_t(y) * bitmap.rowBytes());
        for (int32_t x = rect.xmin; opaque && x < rect.xmax; ++x)
            opaque = (row[x] >> 24) == 0xff;
    }
    bitmap.unlockBits();
    return opaque;
}

std::shared_ptr<display::SBitmapCore> newOutput(int32_t width, int32_t height)
{
    auto output = std::make_shared<display::SBitmapCore>();
    if (!output->createPixels(display::SBitmapCore::Premultiplied32, width, height, nullptr, false, true) ||
        !output->hasPixels())
        return nullptr;
    output->setHasAlpha(true);
    return output;
}

} // namespace

bool LayerCache::applyFilters(const RasterServices& services, const FilterList& filters, double contentScale, SPOINT used,
                              SPOINT corner)
{
    SPOINT origin = corner;
    std::unique_ptr<BitmapSurface> filtered =
        runFilterChain(*content, SRECT{0, used.x, 0, used.y}, origin, filters, contentScale, services);
    if (!filtered)
        return false;
    std::shared_ptr<display::SBitmapCore> output = newOutput(filtered->width(), filtered->height());
    if (!output)
        return false;
    copyPixels(*filtered, surfaceBounds(*filtered), *output, SPOINT{0, 0});
    this->output = std::move(output);
    this->origin = origin;
    outputSize = SPOINT{filtered->width(), filtered->height()};
    return true;
}

bool LayerCache::ensureSurfaces(const RasterServices& services, SPOINT need, bool filters)
{
    // Surfaces of the other kind of layer hold something else.
    const bool sameKind = content && filters == filtered;
    const SPOINT have = sameKind ? SPOINT{content->width(), content->height()} : SPOINT{0, 0};
    filtered = filters;
    if (!needsNewSurface(have, need, capacity))
        return true;
    content.reset();
    output.reset();
    if (services.layerSurfaceAllowed && !services.layerSurfaceAllowed(services.layerSurfaceData, capacity.x, capacity.y))
        return false;
    if (filters) {
        content = makeWorkSurface(2, capacity.x, capacity.y);
        return content != nullptr;
    }
    std::shared_ptr<display::SBitmapCore> made = newOutput(capacity.x, capacity.y);
    if (!made)
        return false;
    made->lockBits(true);
    content = std::make_unique<BitmapSurface>(2, made->width(), made->height(), made->pixels(), made->rowBytes());
    made->unlockBits();
    output = std::move(made);
    return true;
}

namespace {

// The subtree at pixels into the layer's content surface, kept when it still fits by the 3/4 rule, then
// the filters (if any). An unfiltered layer's content is its output's pixels. False when a surface
// cannot be had or a filter cannot run.
bool renderWholeLayer(RasterContext& parent, const FilterList* filters, double contentScale, const SRECT& pixels,
                      display::LayerContent& content, const LayerMask* mask, LayerCache& cache)
{
    const SPOINT corner{pixels.xmin, pixels.ymin};
    const SPOINT need{rectWidth(pixels), rectHeight(pixels)};
    if (!cache.ensureSurfaces(parent.services(), need, filters != nullptr))
        return false;
    ++cache.wholeRenders;
    if (!filters) {
        cache.output->lockBits(true);
        drawContent(parent, *cache.content, corner, pixels, content);
        if (mask)
            cache.applyLayerMask(corner, need, *mask);
        cache.output->unlockBits();
        cache.origin = corner;
        cache.outputSize = need;
        return true;
    }
    // The filters read the content surface past its used part as far as they spread: what a larger rendering
    // left there must not show.
    SRECT unused[4];
    const int32_t count = rectDifference(SRECT{0, need.x, 0, need.y}, surfaceBounds(*cache.content), unused);
    for (int32_t i = 0; i < count; ++i)
        fillSurfaceRect(*cache.content, unused[i], 0);
    drawContent(parent, *cache.content, corner, pixels, content);
    if (mask)
        cache.applyLayerMask(corner, need, *mask);
    return cache.applyFilters(parent.services(), *filters, contentScale, need, corner);
}

// The parts of a layer's pixels where something changed inside it.
struct ChangedParts {
    SRECT rects[display::LayerDraw::maxChanged];
    int32_t count = 0;

    ChangedParts(const display::LayerDraw& draw, const SRECT& pixels)
    {
        for (int32_t i = 0; i < draw.changedCount; ++i) {
            const SRECT part = overlap(draw.changedPixels[i], pixels);
            if (hasArea(part))
                rects[count++] = part;
        }
    }
    SRECT bounds() const
    {
        SRECT all;
        for (int32_t i = 0; i < count; ++i)
            all = rectUnion(all, rects[i]);
        return all;
    }
};

} // namespace

bool LayerCache::applyFiltersToDirty(const RasterServices& services, const FilterList& filters, double contentScale,
                                     const SRECT* dirty, int32_t count)
{
    const SPOINT corner{contentPixels.xmin, contentPixels.ymin};
    const SRECT outputRect{origin.x, origin.x + outputSize.x, origin.y, origin.y + outputSize.y};
    const int32_t reach = filterReach(filters, contentScale);
    for (int32_t i = 0; i < count; ++i) {
        // The output the rectangle reaches, made again from all the content that reaches it.
        const SRECT affected = overlap(filters.filteredBounds(dirty[i], contentScale), outputRect);
        const SRECT source = overlap(grown(affected, reach, reach), contentPixels);
        if (!hasArea(affected) || !hasArea(source))
            continue;
        std::unique_ptr<BitmapSurface> part = makeWorkSurface(2, rectWidth(source), rectHeight(source));
        if (!part)
            return false;
        copySurfaceRect(*content, moved(source, -corner.x, -corner.y), *part, SPOINT{0, 0});
        SPOINT partOrigin{source.xmin, source.ymin};
        std::unique_ptr<BitmapSurface> filtered =
            runFilterChain(*part, surfaceBounds(*part), partOrigin, filters, contentScale, services);
        if (!filtered)
            return false;
        const SRECT copied = overlap(affected, moved(surfaceBounds(*filtered), partOrigin.x, partOrigin.y));
        if (hasArea(copied))
            copyPixels(*filtered, moved(copied, -partOrigin.x, -partOrigin.y), *output,
                       SPOINT{copied.xmin - origin.x, copied.ymin - origin.y});
    }
    return true;
}

namespace {

// Renders the changed parts of a kept layer again: their content, then the part of the filters' output
// each reaches (once all the content is current, so that parts near each other read each other's new
// pixels). False when that cannot be done in part.
bool refreshLayer(RasterContext& parent, const FilterList* filters, double contentScale, const ChangedParts& parts,
                  display::LayerContent& content, LayerCache& cache)
{
    if (filters && !filtersLocally(*filters))
        return false;
    const SPOINT corner{cache.contentPixels.xmin, cache.contentPixels.ymin};
    if (!filters)
        cache.output->lockBits(true);
    for (int32_t i = 0; i < parts.count; ++i)
        drawContent(parent, *cache.content, corner, parts.rects[i], content);
    if (!filters) {
        cache.output->unlockBits();
        return true;
    }
    return cache.applyFiltersToDirty(parent.services(), *filters, contentScale, parts.rects, parts.count);
}

// The kept rendering, at pixels now, with its content shifted by a scroll of shift (whole pixels): the
// pixels shift, the stripes they uncover and what changed render again, and a filtered layer's filters
// run over the whole content. False when the shift uncovers everything or a filter cannot run.
bool scrollLayer(RasterContext& parent, const FilterList* filters, double contentScale, const SPOINT& shift,
                 const SRECT& pixels, const ChangedParts& changed, display::LayerContent& content, LayerCache& cache)
{
    const int32_t width = rectWidth(pixels), height = rectHeight(pixels);
    if (!cache.content || std::abs(shift.x) >= width || std::abs(shift.y) >= height)
        return false;
    SRECT stripes[2 + display::LayerDraw::maxChanged];
    int32_t count = 0;
    if (shift.x)
        stripes[count++] = shift.x > 0 ? SRECT{pixels.xmin, pixels.xmin + shift.x, pixels.ymin, pixels.ymax}
                                       : SRECT{pixels.xmax + shift.x, pixels.xmax, pixels.ymin, pixels.ymax};
    if (shift.y)
        stripes[count++] = shift.y > 0 ? SRECT{pixels.xmin, pixels.xmax, pixels.ymin, pixels.ymin + shift.y}
                                       : SRECT{pixels.xmin, pixels.xmax, pixels.ymax + shift.y, pixels.ymax};
    for (int32_t i = 0; i < changed.count; ++i)
        stripes[count++] = changed.rects[i];
    const SPOINT corner{pixels.xmin, pixels.ymin};
    if (!filters)
        cache.output->lockBits(true);
    scrollSurface(*cache.content, shift.x, shift.y, height, width);
    SRECT rendered;
    int64_t area = 0;
    for (int32_t i = 0; i < count; ++i) {
        drawContent(parent, *cache.content, corner, stripes[i], content);
        rendered = rectUnion(rendered, stripes[i]);
        area += int64_t(rectWidth(stripes[i])) * rectHeight(stripes[i]);
    }
    cache.contentPixels = pixels;
    cache.lastRendered = rendered;
    cache.renderedArea = area;
    if (!filters) {
        cache.output->unlockBits();
        cache.origin = corner;
        return true;
    }
    return cache.applyFilters(parent.services(), *filters, contentScale, SPOINT{width, height}, corner);
}

int32_t toFixed(int64_t pixels)
{
    return int32_t(std::clamp<int64_t>(pixels * 65536, INT32_MIN, INT32_MAX));
}

// The bitmap fill's map from target pixels to output pixels (16.16) for a rendering whose surface space
// placement maps into the target's device units (factor per pixel), its top-left output pixel at origin
// (surface pixels). False when the placement is singular.
bool placedInverse(const MATRIX& placement, int32_t factor, SPOINT origin, MATRIX& out)
{
    const double a = placement.getA(), b = placement.getB(), c = placement.getC(), d = placement.getD();
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det))
        return false;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // Device units on both sides: the translation in target pixels is tx / factor.
    const double tx = placement.tx / double(factor), ty = placement.ty / double(factor);
    auto fixed = [](double v) { return int32_t(std::clamp(std::llround(v * 65536.0), (long long)INT32_MIN, (long long)INT32_MAX)); };
    out = MATRIX();
    out.a = fixed(ia);
    out.b = fixed(ib);
    out.c = fixed(ic);
    out.d = fixed(id);
    out.tx = fixed(-(ia * tx + ic * ty) - origin.x);
    out.ty = fixed(-(ib * tx + id * ty) - origin.y);
    return true;
}

} // namespace

bool LayerMask::sameAs(const LayerCache& cache) const
{
    return cache.maskOutput.lock() == output && (!output || (cache.maskOrigin == origin && cache.maskVersion == version));
}

bool LayerCache::needsNewSurface(SPOINT have, SPOINT need, SPOINT& capacity)
{
    if (need.x <= 0 || need.y <= 0)
        return false;
    const int64_t needArea = int64_t(need.x) * need.y;
    if (have.x > 0 && have.y > 0) {
        if (have.x >= need.x && have.y >= need.y && needArea * 4 >= int64_t(have.x) * have.y * 3)
            return false;
        if (have.x >= need.x && have.y >= need.y)
            capacity = SPOINT{0, 0};
    } else if (needArea * 4 < int64_t(capacity.x) * capacity.y * 3) {
        capacity = SPOINT{0, 0};
    }
    capacity = SPOINT{std::max(capacity.x, need.x), std::max(capacity.y, need.y)};
    return true;
}

bool LayerCache::releaseUnfit(SPOINT need)
{
    if (busy || !content || content->width() < need.x || content->height() < need.y ||
        !needsNewSurface(SPOINT{content->width(), content->height()}, need, capacity))
        return false;
    purge();
    return true;
}

uint32_t LayerCache::byteSize() const
{
    const uint32_t outputBytes = output ? uint32_t(output->height()) * uint32_t(output->rowBytes()) : 0;
    // An unfiltered layer's content is its output.
    const uint32_t contentBytes = content && filtered ? uint32_t(content->height()) * uint32_t(content->rowBytes()) : 0;
    return outputBytes + contentBytes;
}

bool LayerCache::canPurge() const
{
    using Kind = display::SCharacter::Kind;
    return !busy && characterKind != Kind::StaticText && characterKind != Kind::EditText &&
           characterKind != Kind::TextLine;
}

void LayerCache::purge()
{
    content.reset();
    output.reset();
    removeFromCache();
}

bool RasterContext::renderLayer(display::RenderRoot& root, const display::LayerDraw& draw, display::LayerContent& content)
{
    const auto* filters = draw.filtered ? static_cast<const FilterList*>(root.filters.get()) : nullptr;
    if (!target || (draw.filtered && (!filters || filters->count() == 0)))
        return false;
    // A layer kept under its own matrix, or a 3-D layer shown wherever its projection takes it,
    // renders whole: its surface's space is not the target's.
    const SRECT pixels = draw.placed || draw.projected ? draw.contentPixels
                         : filters                     ? reachableContent(draw.contentPixels, targetClip_, *filters, draw.contentScale)
                                                       : overlap(draw.contentPixels, targetClip_);
    auto* cache = static_cast<LayerCache*>(root.surfaces.get());
    // A draw started while the layer renders for another renders it apart, leaving the kept one alone.
    if (cache && cache->busy) {
        apartLayers_.emplace_back(&root, std::make_unique<LayerCache>(nullptr, draw.characterKind));
        cache = apartLayers_.back().second.get();
    } else if (!cache || cache->cache() != draw.cache) {
        root.surfaces = std::make_unique<LayerCache>(draw.cache, draw.characterKind);
        cache = static_cast<LayerCache*>(root.surfaces.get());
    }
    cache->characterKind = draw.characterKind;
    const bool masked = draw.alphaMask != nullptr;
    LayerMask mask;
    if (const auto* maskCache = masked ? static_cast<const LayerCache*>(draw.alphaMask->surfaces.get()) : nullptr;
        maskCache && maskCache->output) {
        mask.output = maskCache->output;
        mask.origin = maskCache->origin;
        mask.size = maskCache->outputSize;
        mask.version = maskCache->outputVersion;
    }
    SPOINT move;
    bool kept = cache->output && !draw.changed && cache->filtered == draw.filtered && cache->contentScale == draw.contentScale &&
                cache->contentColor == draw.contentColor && cache->flattened == draw.flattened &&
                display::wholePixelMove(cache->matrix, draw.matrix, factor, move) &&
                moved(cache->contentPixels, move.x, move.y) == pixels && cache->masked == masked && (!masked || mask.sameAs(*cache)) &&
                cache->shapeMask == draw.shapeMask;
    const ChangedParts changed(draw, pixels);
    const SPOINT shift{draw.scroll.x - cache->scroll.x, draw.scroll.y - cache->scroll.y};
    // Masked content is kept only as a whole: any change or move of it renders and masks it again. A scroll
    // moves the content under a mask's shapes, which stay. Shifted pixels follow a scroll only where the
    // scroll rectangle's outline allows it.
    if ((masked && (shift.x || shift.y || changed.count || move.x || move.y)) ||
        ((shift.x || shift.y) && (!draw.scrollShifts || draw.shapeMask.mask)))
        kept = false;
    cache->matrix = draw.matrix;
    cache->contentColor = draw.contentColor;
    cache->scroll = draw.scroll;
    cache->contentScale = draw.contentScale;
    bool rendered = false;
    if (kept && (shift.x || shift.y)) {
        cache->busy = true;
        rendered = scrollLayer(*this, filters, draw.contentScale, shift, pixels, changed, content, *cache);
        cache->busy = false;
        if (rendered) {
            ++cache->outputVersion;
            cache->touch();
        }
    } else if (kept && changed.count && move.x == 0 && move.y == 0) {
        // What changed inside an unmoved layer renders again; the rest of it stays.
        cache->busy = true;
        rendered = refreshLayer(*this, filters, draw.contentScale, changed, content, *cache);
        cache->busy = false;
        if (rendered) {
            ++cache->outputVersion;
            cache->lastRendered = changed.bounds();
            cache->renderedArea = 0;
            for (int32_t i = 0; i < changed.count; ++i)
                cache->renderedArea += int64_t(rectWidth(changed.rects[i])) * rectHeight(changed.rects[i]);
            cache->touch();
        }
    } else if (kept && !changed.count) {
        cache->contentPixels = pixels;
        cache->origin = SPOINT{cache->origin.x + move.x, cache->origin.y + move.y};
        cache->touch();
        rendered = true;
    }
    if (!rendered) {
        cache->contentPixels = pixels;
        // Nothing of the layer reaches the target: drawn, with nothing to show.
        if (!hasArea(pixels)) {
            cache->purge();
            return true;
        }
        cache->busy = true;
        rendered = renderWholeLayer(*this, filters, draw.contentScale, pixels, content, masked ? &mask : nullptr, *cache);
        cache->busy = false;
        if (!rendered) {
            // Without a surface the layer is drawn without its effects from now on.
            if (!cache->content)
                root.renderFlags |= display::RenderRoot::surfaceFailed;
            cache->purge();
            return false;
        }
        ++cache->outputVersion;
        cache->flattened = draw.flattened;
        cache->masked = masked;
        cache->maskOutput = mask.output;
        cache->maskOrigin = mask.origin;
        cache->maskVersion = mask.version;
        cache->shapeMask = draw.shapeMask;
        cache->lastRendered = pixels;
        cache->renderedArea = int64_t(rectWidth(pixels)) * rectHeight(pixels);
        cache->markUsed();
    }
    return true;
}

LayerCache* RasterContext::renderedLayer(const display::RenderRoot& root)
{
    for (auto it = apartLayers_.rbegin(); it != apartLayers_.rend(); ++it) {
        if (it->first == &root)
            return it->second.get();
    }
    return static_cast<LayerCache*>(root.surfaces.get());
}

bool RasterContext::blitsLayers() const
{
    // The pass composites a premultiplied rendering drawn one pixel per pixel exactly as a source-over
    // blit does, on a target of the same format, provided what the blit lands on is what the pass would
    // composite over: the target's pixels read back, or a background that the pass paints over all of them.
    return target && pixels && format == FormatAlpha32 && (readDest || backgroundCoversPass_);
}

bool RasterContext::discardHiddenBy(const display::RenderRoot& root)
{
    LayerCache* cache = renderedLayer(root);
    if (!cache || !cache->output || !hasArea(clipPixels))
        return false;
    const SRECT hidden = moved(clipPixels, -cache->origin.x, -cache->origin.y);
    if (overlap(hidden, SRECT{0, cache->outputSize.x, 0, cache->outputSize.y}) != hidden ||
        !opaqueOver(*cache->output, hidden))
        return false;
    beginCoveredPass();
    return true;
}

bool RasterContext::blitToParent(display::RenderRoot& root)
{
    LayerCache* cache = renderedLayer(root);
    if (!cache || !cache->output)
        return true;
    if (!blitsLayers())
        return false;
    const SRECT placed{cache->origin.x, cache->origin.x + cache->outputSize.x, cache->origin.y,
                       cache->origin.y + cache->outputSize.y};
    const SRECT shown = overlap(placed, clipPixels);
    cache->touch();
    if (!hasArea(shown))
        return true;
    const std::shared_ptr<display::SBitmapCore> output = cache->output;
    const SRECT from = moved(shown, -cache->origin.x, -cache->origin.y);
    BlitSource source = BlitSource::fromCore(*output, false);
    blitSurface(source, *target, from, SPOINT{shown.xmin, shown.ymin}, nullptr, nullptr, false, nullptr, &services_);
    source.release();
    return true;
}

bool RasterContext::drawViaRasterizer(display::RenderRoot& root, const display::LayerDraw& draw)
{
    LayerCache* cache = renderedLayer(root);
    if (!cache || !cache->output)
        return true;
    // A 3-D layer's rendering is shown through its projection.
    if (draw.projected)
        return drawProjectedLayer(*draw.projected, draw, cache->output, cache->origin);

    auto fill = std::make_unique<RColor>();
    setBitmapFill(*fill, &draw.colorTransform, cache->output.get(), MATRIX(), true, draw.placed);
    if (fill->kind != RColor::kindBitmap)
        return false;
    auto& data = *static_cast<BitmapFillData*>(fill->data);
    data.owner = cache->output;
    const int32_t x0 = cache->origin.x * factor, x1 = (cache->origin.x + cache->outputSize.x) * factor;
    const int32_t y0 = cache->origin.y * factor, y1 = (cache->origin.y + cache->outputSize.y) * factor;
    std::unique_ptr<REdge[]> edges;
    if (draw.placed) {
        if (!placedInverse(draw.placement, factor, cache->origin, data.inverse))
            return true;
        render::buildCache(*fill, this);
        const SRECT output{x0, x1, y0, y1};
        edges = std::make_unique<REdge[]>(4);
        REdge* tail = nullptr;
        for (int32_t i = 0; i < 4; ++i) {
            const SPOINT a = draw.placement.transformPoint(display::rectPointAt(output, i));
            const SPOINT b = draw.placement.transformPoint(display::rectPointAt(output, (i + 1) & 3));
            if (a.y == b.y)
                continue;
            REdge* edge = tail ? tail + 1 : edges.get();
            *edge = REdge::line(a.x, a.y, b.x, b.y, fill.get(), display::ruleEvenOdd, 1);
            if (tail)
                tail->next = edge;
            tail = edge;
        }
        if (!tail)
            return true;
    } else {
        // One output pixel per target pixel, at the output's place.
        data.inverse = MATRIX();
        data.inverse.tx = toFixed(-int64_t(cache->origin.x));
        data.inverse.ty = toFixed(-int64_t(cache->origin.y));
        render::buildCache(*fill, this);
        edges = std::make_unique<REdge[]>(2);
        edges[0] = REdge::line(x0, y0, x0, y1, fill.get(), display::ruleEvenOdd, 1);
        edges[1] = REdge::line(x1, y0, x1, y1, fill.get(), display::ruleEvenOdd, 1);
        edges[0].next = &edges[1];
    }
    fill->next = nullptr;
    addColors(edges.get(), fill.get(), draw.clip, draw.stack);
    layerFills_.push_back(std::move(fill));
    layerEdges_.push_back(std::move(edges));
    return true;
}

bool RasterContext::drawProjectedLayer(const display::SObject& object, const display::LayerDraw& draw,
                                       const std::shared_ptr<display::SBitmapCore>& output, SPOINT outputOrigin)
{
    const display::DisplayList* list = object.displayList();
    // The 3-D layers inside are drawn in layers of their own; the layer's filters spread the rest.
    display::SRECT content = object.subtreeBounds(MATRIX(), true);
    if (draw.filtered)
        content = display::filteredFlatContent(object, content, draw.matrix, factor);
    if (!list || content.isEmpty())
        return true;
    // A draw into bitmap data has the object drawn at the stage's root and the draw matrix as its layout.
    display::PerspectiveProjection projection = Layer3DGeometry::perspective(object, draw.drawRoot, draw.drawStage);
    const MATRIX& layout = draw.drawRoot ? draw.drawMatrix : list->stageMatrix();
    display::Matrix4 eyeSpace;
    display::Matrix4::setDiagonal(eyeSpace, 1);
    object.concatenated3DMatrix(eyeSpace, &projection, draw.drawRoot);
    ProjectedLayer layer;
    // Nothing in front of the near plane, or the plane seen edge on: nothing shows.
    if (!layer.project(eyeSpace, projection, content, layout, factor))
        return true;
    // A pixel centre of the target to its place in the stage's pixels, to the content's twips, to
    // the flat rendering's pixels, to a 16.16 position of the output whose whole numbers are the
    // output's pixel centres.
    const double f = factor;
    const std::array<float, 6> m = MATRIX::toFloats(draw.matrix);
    const double fromStage[9] = {1, 0, draw.origin.x / f, 0, 1, draw.origin.y / f, 0, 0, 1};
    const double toOutput[9] = {65536 * m[0] / f, 65536 * m[2] / f, 65536 * (m[4] / f - outputOrigin.x - 0.5),
                                65536 * m[1] / f, 65536 * m[3] / f, 65536 * (m[5] / f - outputOrigin.y - 0.5),
                                0, 0, 1};
    double rows[9];
    ProjectedLayer::multiply(layer.fromTarget, fromStage, rows);
    ProjectedLayer::multiply(toOutput, rows, rows);
    const float mapping[3][3] = {{float(rows[0]), float(rows[1]), float(rows[2])},
                                 {float(rows[3]), float(rows[4]), float(rows[5])},
                                 {float(rows[6]), float(rows[7]), float(rows[8])}};
    auto fill = std::make_unique<RColor>();
    render::setProjectedBitmapFill(*fill, &draw.colorTransform, output.get(), mapping, 0.5f, 0.5f, true, true);
    if (fill->kind != RColor::kindProjectedBitmap)
        return false;
    static_cast<ProjectedBitmapData*>(fill->data)->owner = output;
    render::buildCache(*fill, this);
    // The outline's sides in the target's device units, rounded; level ones add nothing.
    auto edges = std::make_unique<REdge[]>(size_t(layer.vertexCount));
    REdge* head = nullptr;
    REdge** tail = &head;
    for (int32_t i = 0; i < layer.vertexCount; ++i) {
        const float* a = layer.polygon[i];
        const float* b = layer.polygon[(i + 1) % layer.vertexCount];
        auto device = [&](float v, int32_t shift) { return int32_t(std::lround(double(v) * f)) - shift; };
        const int32_t x0 = device(a[0], draw.origin.x), y0 = device(a[1], draw.origin.y);
        const int32_t x1 = device(b[0], draw.origin.x), y1 = device(b[1], draw.origin.y);
        if (y0 == y1)
            continue;
        edges[size_t(i)] = REdge::line(x0, y0, x1, y1, fill.get(), display::ruleEvenOdd, 1);
        *tail = &edges[size_t(i)];
        tail = &edges[size_t(i)].next;
    }
    *tail = nullptr;
    if (!head)
        return true;
    fill->next = nullptr;
    addColors(head, fill.get(), draw.clip, draw.stack);
    layerFills_.push_back(std::move(fill));
    layerEdges_.push_back(std::move(edges));
    return true;
}

void RasterContext::releaseLayerFills()
{
    layerFills_.clear();
    layerEdges_.clear();
    apartLayers_.clear();
}

} // namespace render
