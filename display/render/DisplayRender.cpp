// The render entry of a display list: dirty rectangles, passes and present rectangles.

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/RegionReporter.h"
#include "display/SObject.h"
#include "display/render/DisplayContext.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"

#include <algorithm>
#include <bit>

namespace display {

namespace {

SRECT dividedBy(const SRECT& r, int32_t p)
{
    if (p <= 1)
        return r;
    const int shift = std::countr_zero(uint32_t(p));
    return {r.xmin >> shift, r.xmax >> shift, r.ymin >> shift, r.ymax >> shift};
}

SRECT timesScale(const SRECT& r, int32_t p)
{
    return {r.xmin * p, r.xmax * p, r.ymin * p, r.ymax * p};
}

// The focus rectangle is outlined in opaque yellow, three pixels wide, inside its edges.
constexpr uint32_t focusColour = 0xffffff00;
constexpr int32_t focusPixels = 3;

// An outline inside a rectangle as at most four strips that do not overlap: top, bottom, left, right.
int32_t outlineStrips(const SRECT& r, int32_t width, SRECT* out)
{
    const int32_t top = std::min(r.ymin + width, r.ymax);
    const int32_t bottom = std::max(r.ymax - width, top);
    const SRECT strips[4] = {
        {r.xmin, r.xmax, r.ymin, top},
        {r.xmin, r.xmax, bottom, r.ymax},
        {r.xmin, std::min(r.xmin + width, r.xmax), top, bottom},
        {std::max(r.xmax - width, r.xmin + width), r.xmax, top, bottom},
    };
    int32_t count = 0;
    for (const SRECT& strip : strips) {
        if (strip.xmin < strip.xmax && strip.ymin < strip.ymax)
            out[count++] = strip;
    }
    return count;
}

// An outline's fill and edges on the software path: they must outlive the paint of the pass.
struct Outline {
    RColor fill;
    REdge edges[8];
};

// Draws the outline inside r (device units), width device units wide, over what the pass holds.
void drawOutline(RenderPass& pass, int32_t p, const SRECT& r, int32_t width, uint32_t colour, Outline& outline)
{
    SRECT strips[4];
    const int32_t count = outlineStrips(r, width, strips);
    if (pass.gpu) {
        for (int32_t i = 0; i < count; ++i)
            pass.gpu->fillRect(dividedBy(strips[i], p), colour);
        return;
    }
    if (!pass.rasterizer || !count)
        return;
    outline.fill.setColorARGB(colour);
    pass.rasterizer->buildCache(outline.fill);
    REdge* edge = outline.edges;
    for (int32_t i = 0; i < count; ++i) {
        const SRECT& s = strips[i];
        *edge++ = REdge::line(s.xmin, s.ymin, s.xmin, s.ymax, &outline.fill, ruleEvenOdd, 1);
        *edge++ = REdge::line(s.xmax, s.ymin, s.xmax, s.ymax, &outline.fill, ruleEvenOdd, 1);
    }
    for (REdge* e = outline.edges; e + 1 < edge; ++e)
        e->next = e + 1;
    pass.rasterizer->addColors(outline.edges, &outline.fill, nullptr, nullptr);
}

// The object and every parent up to its root are visible.
bool shownInTree(const SObject& object)
{
    for (const SObject* node = &object; node; node = node->parent) {
        if (!(node->flags & SObject::Visible))
            return false;
    }
    return true;
}

} // namespace

void DisplayList::invalidateAll()
{
    renderRoot_->dirtyCount = 0;
    renderRoot_->invalidateRect(renderRoot_->stageRect, true);
}

void DisplayList::invalidateRect(const SRECT& r)
{
    renderRoot_->invalidateRect(r, true);
}

void DisplayList::render()
{
    inRender = true;
    RegionReporter* regions = player_ ? player_->regionReporter : nullptr;
    if (regions)
        regions->resetRegions();
    refreshCachedBitmaps();
    calc();
    RenderRoot& rr = *renderRoot_;
    const int32_t p = pixelScale();
    if (displayContext && !displayContext->beginFrame(p)) {
        // Nothing drawn now: the next frame repaints the whole stage.
        rr.dirtyCount = 0;
        rr.invalidateRect(rr.stageRect, true);
    } else {
        SRECT kept[RenderRoot::maxDirty];
        int32_t keptCount = 0;
        if (rr.dirtyCount && rr.target) {
            RenderRoot::prepareRects(rr.dirtyCount, rr.dirtyRects, rr.dirtyAreas);
            for (int32_t i = 0; i < rr.dirtyCount; ++i) {
                const SRECT r = dividedBy(rr.dirtyRects[i], p);
                if (r.xmin < r.xmax && r.ymin < r.ymax)
                    kept[keptCount++] = r;
            }
        }
        if (gpuRenderer && !gpuOff) {
            if (keptCount) {
                renderPass(kept, keptCount);
                for (int32_t i = 0; i < keptCount; ++i)
                    addPresentRect(kept[i]);
            }
        } else {
            for (int32_t i = 0; i < keptCount; ++i) {
                renderPass(&kept[i], 1);
                addPresentRect(kept[i]);
                if (player_ && player_->aborting)
                    break;
            }
        }
        rr.clearDirty();
        if (displayContext)
            displayContext->finishFrame();
    }
    if (regions)
        regions->endRegionFrame();
    inRender = false;
    if (gpuRenderer && gpuRenderer->hasPendingBatch())
        gpuRenderer->flushPendingBatch();
}

void DisplayList::deviceScale(double& x, double& y) const
{
    const int32_t p = std::max(1, pixelScale());
    x = stageMatrix_.getA() * 20 / p;
    y = stageMatrix_.getD() * 20 / p;
}

void DisplayList::refreshCachedBitmaps()
{
    double x = 0, y = 0;
    deviceScale(x, y);
    if (x == lastScaleX && y == lastScaleY)
        return;
    lastScaleX = x;
    lastScaleY = y;
    for (SObject* node = root_; node; node = node->nextInSubtree(root_)) {
        if (node->effectiveCacheMatrix())
            node->layer()->needsRedraw = true;
    }
}

void DisplayList::renderPass(const SRECT* rects, int32_t count)
{
    SRECT bounds;
    for (int32_t i = 0; i < count; ++i)
        bounds = rectUnion(bounds, rects[i]);
    const int32_t p = pixelScale();
    IGPURenderInterface* gpu = gpuRenderer && !gpuOff ? gpuRenderer : nullptr;
    if (gpu) {
        gpu->setPixelScale(p);
        gpu->beginPass();
        if (!gpu->beginFrame(rects, count, backgroundColor)) {
            gpu->endPass();
            return;
        }
    } else if (rasterizer) {
        rasterizer->beginPass(timesScale(bounds, p));
        SRECT deviceRects[RenderRoot::maxDirty];
        const int32_t clipCount = std::min(count, int32_t(RenderRoot::maxDirty));
        for (int32_t i = 0; i < clipCount; ++i)
            deviceRects[i] = timesScale(rects[i], p);
        rasterizer->setClipRects(deviceRects, clipCount);
    }
    RenderPass pass(this, gpu ? nullptr : rasterizer, gpu, timesScale(bounds, p));
    RenderTransform rt;
    rt.matrix = stageMatrix_;
    root_->updateChild(pass, rt, nullptr, 0);
    const bool aborting = player_ && player_->aborting;
    Outline focus, redrawRegion;
    if (!aborting) {
        // The focus owner's outline, when the owner is drawn through this list's render root and
        // shown: a page that hid the owner hides its outline.
        if (focusRectOwner && focusRectOwner->renderRoot == renderRoot_.get() && !focusRect.isEmpty() && shownInTree(*focusRectOwner))
            drawOutline(pass, p, focusRect, focusPixels * p, focusColour, focus);
        if (player_ && player_->redrawRegionsShown)
            drawOutline(pass, p, timesScale(bounds, p), p, redrawRegionColor, redrawRegion);
    }
    if (gpu)
        gpu->endPass();
    else if (rasterizer && !aborting)
        rasterizer->paint();
}

void DisplayTree::showRedrawRegions(bool on, uint32_t colour)
{
    const bool switchedOff = redrawRegionsShown && !on;
    redrawRegionsShown = on;
    DisplayListIterator lists(lists_, false);
    while (DisplayList* list = lists.next()) {
        list->redrawRegionColor = colour;
        if (switchedOff)
            list->invalidateAll();
    }
}

void DisplayList::addPresentRect(const SRECT& r)
{
    if (presentCount == RenderRoot::maxDirty)
        RenderRoot::mergeCheapestPair(true, presentCount, presentRects, presentAreas);
    if (presentCount > RenderRoot::maxDirty - 1)
        return;
    const SRECT visible = visibleRect.isEmpty() ? r : rectIntersect(r, visibleRect);
    if (visible.isEmpty())
        return;
    presentRects[presentCount] = visible;
    presentAreas[presentCount] = RenderRoot::area(visible);
    ++presentCount;
}

int32_t DisplayList::collectPresentRects(SRECT* out)
{
    calc();
    const RenderRoot& rr = *renderRoot_;
    for (int32_t i = 0; i < rr.dirtyCount; ++i)
        addPresentRect(dividedBy(rr.dirtyRects[i], pixelScale()));
    RenderRoot::prepareRects(presentCount, presentRects, presentAreas);
    std::copy(presentRects, presentRects + presentCount, out);
    return presentCount;
}

} // namespace display
