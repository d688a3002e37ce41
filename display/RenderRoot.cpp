#include "display/RenderRoot.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/PlayerServices.h"
#include "display/SObject.h"
#include "display/render/RenderPass.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"

#include "codecs/PlayerRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace display {

RenderRoot::RenderRoot(DisplayList* list, const LayerOptions* layerOptions) : displayList(list)
{
    if (layerOptions)
        options = *layerOptions;
    previousOptions = options;
    updateStageRect();
}

RenderRoot::~RenderRoot()
{
    releaseInlineFills();
}

void RenderRoot::releaseInlineFills()
{
    REdge::deleteList(scrollEdges);
    scrollEdges = nullptr;
    RColor::deleteList(scrollFill);
    scrollFill = nullptr;
    REdge::deleteList(backgroundEdges);
    backgroundEdges = nullptr;
    RColor::deleteList(backgroundFill);
    backgroundFill = nullptr;
}

SRECT RenderRoot::scrollBounds() const
{
    const int32_t width = options.scrollWidth, height = options.scrollHeight;
    return {std::min(0, width), std::max(0, width), std::min(0, height), std::max(0, height)};
}

MATRIX RenderRoot::contentMatrix(const MATRIX& m, int32_t s) const
{
    if (!scrolls())
        return m;
    const SPOINT offset = m.deltaTransformPoint(SPOINT{options.scrollX, options.scrollY});
    const int32_t step = std::max(s, 1);
    MATRIX out = m;
    out.tx -= offset.x / step * step;
    out.ty -= offset.y / step * step;
    return out;
}

SRECT RenderRoot::snapLayerBounds(const SRECT& bounds, int32_t s, int32_t swfVersion)
{
    if (bounds.isEmpty())
        return SRECT{0, 0, 0, 0};
    const int64_t step = std::max(s, 1);
    auto down = [step](int64_t v) { return (v >= 0 ? v : v - (step - 1)) / step * step; };
    auto up = [step, down](int64_t v) { return down(v + step - 1); };
    const int64_t reach = swfVersion <= 8 ? step - 1 : 0;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 1 - SRECT::emptyEdge, SRECT::emptyEdge - 1)); };
    return {clamp(down(bounds.xmin)), clamp(up(bounds.xmax) + reach), clamp(down(bounds.ymin)), clamp(up(bounds.ymax) + reach)};
}

namespace {

// Even-odd crossings of the quadrilateral's sides to the right of p; a side counts from its upper end
// to just above its lower one.
bool insideQuad(const SPOINT (&corners)[4], SPOINT p)
{
    int crossings = 0;
    for (int i = 0; i < 4; ++i) {
        SPOINT top = corners[i], bottom = corners[(i + 1) & 3];
        if (top.y > bottom.y)
            std::swap(top, bottom);
        if (p.y < top.y || p.y >= bottom.y)
            continue;
        if (top.x >= p.x && bottom.x >= p.x) {
            ++crossings;
            continue;
        }
        const int64_t x = bottom.x + (int64_t(top.x) - bottom.x) * (int64_t(bottom.y) - p.y) / (int64_t(bottom.y) - top.y);
        if (x >= p.x)
            ++crossings;
    }
    return crossings & 1;
}

} // namespace

bool RenderRoot::hitLayerClip(const SObject& object, MATRIX& out, SPOINT point, SPOINT clipPoint, bool skipBounds) const
{
    if (!skipBounds && !layerBounds.isEmpty() &&
        (point.x < layerBounds.xmin || point.x > layerBounds.xmax || point.y < layerBounds.ymin || point.y > layerBounds.ymax))
        return false;
    const MATRIX placed = out;
    out = object.contentMatrix(placed);
    if (!scrolls())
        return true;
    const SRECT local = scrollBounds();
    SPOINT corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = placed.transformPoint(rectPointAt(local, i));
    return insideQuad(corners, clipPoint);
}

int32_t RenderRoot::area(const SRECT& r)
{
    if (r.isEmpty())
        return 0;
    return int32_t(uint32_t(r.xmax - r.xmin) * uint32_t(r.ymax - r.ymin));
}

int32_t RenderRoot::rasterScale() const
{
    return displayList ? displayList->pixelScale() : raster.pixelScale;
}

void RenderRoot::setTarget(RenderTarget* surface)
{
    target = surface;
    targetMode = surface ? surface->modeWord() : noTargetMode;
    targetBorrowed = true;
    regionEnabled = true;
    updateStageRect();
    dirtyCount = 0;
    invalidateRect(stageRect, false);
}

void RenderRoot::updateStageRect()
{
    const int32_t p = raster.pixelScale;
    const bool usable = target && target->usable();
    const int32_t width = usable ? target->width() : defaultStagePixels;
    const int32_t height = usable ? target->height() : defaultStagePixels;
    stageRect = {0, width * p, 0, height * p};
}

void RenderRoot::clearDirty()
{
    dirtyCount = 0;
    dirtyBounds.setEmpty();
}

void RenderRoot::addChangedRect(const SRECT& r)
{
    if (r.isEmpty())
        return;
    changedRect = rectUnion(changedRect, r);
    if (changedCount == maxDirty)
        mergeCheapestPair(true, changedCount, changedRects, changedAreas);
    changedRects[changedCount] = r;
    changedAreas[changedCount] = area(r);
    ++changedCount;
    mergeCheapestPair(false, changedCount, changedRects, changedAreas);
}

void RenderRoot::clearChanged()
{
    changedRect.setEmpty();
    changedCount = 0;
}

void RenderRoot::invalidateRect(const SRECT& rect, bool expand)
{
    if (!regionEnabled || suspended || rect.isEmpty())
        return;
    SRECT r = rect;
    if (expand) {
        const int32_t d = 2 * raster.pixelScale;
        r = {r.xmin - d, r.xmax + d, r.ymin - d, r.ymax + d};
        if (r.xmin > r.xmax || r.ymin > r.ymax)
            return;
    }
    const SRECT& stage = stageRect;
    if (r.xmin > stage.xmax || stage.xmin > r.xmax || r.ymin > stage.ymax || stage.ymin > r.ymax)
        return;
    const SRECT clipped = rectIntersect(r, stage);
    dirtyRects[dirtyCount] = clipped;
    dirtyBounds = rectUnion(dirtyBounds, clipped);
    dirtyAreas[dirtyCount] = area(clipped);
    ++dirtyCount;
    mergeCheapestPair(dirtyCount == maxDirty, dirtyCount, dirtyRects, dirtyAreas);
}

bool RenderRoot::mergeCheapestPair(bool forced, int32_t& count, SRECT* rects, int32_t* areas)
{
    if (count < 2)
        return false;
    int64_t best = forced ? 0x7fffffff : 0;
    int bestI = -1, bestJ = -1;
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const int64_t cost = int64_t(area(rectUnion(rects[i], rects[j]))) - areas[i] - areas[j];
            if (cost < best) {
                best = cost;
                bestI = i;
                bestJ = j;
            }
        }
    }
    if (bestI < 0)
        return false;
    rects[bestI] = rectUnion(rects[bestI], rects[bestJ]);
    areas[bestI] = area(rects[bestI]);
    for (int k = bestJ; k + 1 < count; ++k) {
        rects[k] = rects[k + 1];
        areas[k] = areas[k + 1];
    }
    --count;
    return true;
}

namespace {

bool overlapStrictly(const SRECT& a, const SRECT& b)
{
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

} // namespace

void RenderRoot::prepareRects(int32_t& count, SRECT* rects, int32_t* areas)
{
    while (mergeCheapestPair(false, count, rects, areas)) {
    }
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const SRECT& p = rects[i];
            const SRECT& q = rects[j];
            if (!overlapStrictly(p, q))
                continue;
            const SRECT& higher = p.ymin <= q.ymin ? p : q;
            const SRECT& lower = &higher == &p ? q : p;
            const SRECT& endsLower = p.ymax >= q.ymax ? p : q;
            const SRECT& endsHigher = &endsLower == &p ? q : p;
            const SRECT a {higher.xmin, higher.xmax, higher.ymin, lower.ymin};
            const SRECT b {std::min(p.xmin, q.xmin), std::max(p.xmax, q.xmax), lower.ymin, endsHigher.ymax};
            const SRECT c {endsLower.xmin, endsLower.xmax, endsHigher.ymax, endsLower.ymax};
            auto areaOf = [](const SRECT& r) { return r.xmin < r.xmax && r.ymin < r.ymax ? int64_t(r.xmax - r.xmin) * (r.ymax - r.ymin) : 0; };
            auto unite = [](const SRECT& x, const SRECT& y) {
                return SRECT {std::min(x.xmin, y.xmin), std::max(x.xmax, y.xmax), std::min(x.ymin, y.ymin), std::max(x.ymax, y.ymax)};
            };
            const int64_t saving1 = areaOf(a) + areaOf(b) - areaOf(unite(a, b));
            const int64_t saving2 = areaOf(c) + areaOf(b) - areaOf(unite(b, c));
            if (saving1 <= saving2) {
                rects[i] = a;
                rects[j] = unite(b, c);
            } else {
                rects[i] = unite(a, b);
                rects[j] = c;
            }
        }
    }
}

RenderRoot::Scale RenderRoot::contentScale() const
{
    if (!displayList)
        return {};
    return {displayList->contentScale, displayList->contentScale};
}

void RenderRoot::pixelScaleMatrix(const MATRIX& in, MATRIX& out) const
{
    const Scale k = contentScale();
    const double s = rasterScale() * 0.05;
    MATRIX first = in, scale = MATRIX::scaleFloat(float(k.x * s), float(k.y * s));
    out = MATRIX::concat(first, scale);
}

void RenderRoot::updateLayerBounds(const MATRIX& w, SRECT& bounds, bool projected)
{
    surfaceMatrix = w;
    const bool turned = w.isRotatedOrSkewed();
    if (scrolls()) {
        opaqueRect = scrollBounds();
        deviceBounds = w.transformRect(opaqueRect);
        bounds = deviceBounds;
    } else if (paintsBackground() && turned) {
        opaqueRect = bounds;
        deviceBounds = w.transformRect(bounds);
        bounds = deviceBounds;
    } else {
        opaqueRect.setEmpty();
        deviceBounds = bounds;
    }
    if (!deviceBounds.isEmpty())
        deviceBounds = {deviceBounds.xmin - w.tx, deviceBounds.xmax - w.tx, deviceBounds.ymin - w.ty, deviceBounds.ymax - w.ty};
    const int32_t s = rasterScale();
    if (deviceBounds.isEmpty()) {
        deviceBounds = {0, 0, 0, 0};
    } else if (projected) {
        rectInflate(deviceBounds, 2 * s);
    } else {
        const DisplayTree* player = displayList ? displayList->player() : nullptr;
        deviceBounds = snapLayerBounds(deviceBounds, s, player ? player->swfVersion() : SObject::versionOutsideTimeline);
    }
    surfaceMatrix.tx = -deviceBounds.xmin;
    surfaceMatrix.ty = -deviceBounds.ymin;
    filterBounds = deviceBounds;
    if (!hasFilters() || deviceBounds.xmax <= deviceBounds.xmin || deviceBounds.ymax <= deviceBounds.ymin)
        return;
    // The filters measure in pixels at the list's content scale; the bounds lie on the pixel grid already.
    const SRECT grown = filters->filteredBounds(coveredPixels(deviceBounds, s), contentScale().x);
    if (!grown.isEmpty())
        filterBounds = {grown.xmin * s, grown.xmax * s, grown.ymin * s, grown.ymax * s};
}

SRECT RenderRoot::surfacePixels(const MATRIX& w) const
{
    if (deviceBounds.xmax <= deviceBounds.xmin || deviceBounds.ymax <= deviceBounds.ymin)
        return SRECT();
    const int32_t s = std::max(rasterScale(), 1);
    auto down = [s](int64_t v) { return int32_t(std::clamp<int64_t>((v >= 0 ? v : v - (s - 1)) / s, INT32_MIN / 2, INT32_MAX / 2)); };
    auto up = [s, down](int64_t v) { return down(v + s - 1); };
    return {down(int64_t(deviceBounds.xmin) + w.tx), up(int64_t(deviceBounds.xmax) + w.tx), down(int64_t(deviceBounds.ymin) + w.ty),
            up(int64_t(deviceBounds.ymax) + w.ty)};
}

SRECT RenderRoot::filteredPixels(const SRECT& content) const
{
    return hasFilters() && !content.isEmpty() ? filters->filteredBounds(content, contentScale().x) : content;
}

void RenderRoot::invalidateFilteredDirty(RenderRoot& parent)
{
    if (changedCount == 0)
        return;
    prepareRects(changedCount, changedRects, changedAreas);
    const int32_t s = rasterScale();
    const bool filtered = hasFilters();
    for (int32_t i = 0; i < changedCount; ++i) {
        SRECT r = changedRects[i];
        if (filtered && !r.isEmpty()) {
            const SRECT grown = filters->filteredBounds(coveredPixels(r, s), contentScale().x);
            r = grown.isEmpty() ? grown : SRECT {grown.xmin * s, grown.xmax * s, grown.ymin * s, grown.ymax * s};
        }
        // Changes lie in the stage's device units already; what the layer paints bounds them.
        if (!layerBounds.isEmpty())
            r = rectIntersect(r, layerBounds);
        if (!r.isEmpty() && r.xmin <= r.xmax && r.ymin <= r.ymax)
            parent.invalidateRect(r, !useSurface);
    }
}

bool RenderRoot::cannotUseSurface() const
{
    constexpr uint32_t needsSurface = CacheAsBitmap | Filters | Matrix3D;
    if (!(options.flags & needsSurface) || (renderFlags & surfaceFailed))
        return true;
    if (surfaceWidth < 1 || surfaceHeight < 1)
        return true;
    DisplayTree* player = displayList ? displayList->player() : nullptr;
    const codecs::PlayerRules* rules = player ? player->services().bitmapSizeRules() : nullptr;
    return rules && (!rules->isBitmapSizeAllowed(surfaceWidth, surfaceHeight) ||
                     !rules->isBitmapSizeAllowed(filteredWidth, filteredHeight));
}

bool RenderRoot::isOnScreen(const SObject& object, int32_t shift) const
{
    if (!displayList || !displayList->player() || layerBounds.isEmpty())
        return true;
    const SRECT* taken = &layerBounds;
    for (const SObject* up = object.parent; up; up = up->parent) {
        if (const RenderRoot* root = up->layer(); root && root->useSurface)
            taken = &root->layerBounds;
    }
    if (taken->isEmpty())
        return true;
    // A view that gives no visible rectangle shows the stage's target.
    SRECT client = displayList->visibleRect;
    if (const RenderRoot* stage = displayList->renderRoot(); client.isEmpty() && stage)
        client = coveredPixels(stage->stageRect, std::max(stage->raster.pixelScale, 1));
    if (client.isEmpty())
        return true;
    return taken->xmax >= 0 && taken->ymax >= 0 && client.xmax >= (taken->xmin >> shift) && client.ymax >= (taken->ymin >> shift);
}

} // namespace display
