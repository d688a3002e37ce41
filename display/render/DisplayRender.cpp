// The render entry of a display list: dirty rectangles, passes and present rectangles.

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/SObject.h"
#include "display/render/DisplayContext.h"
#include "display/render/IGPURenderInterface.h"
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
    inRender = false;
    if (gpuRenderer && gpuRenderer->hasPendingBatch())
        gpuRenderer->flushPendingBatch();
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
    if (gpu)
        gpu->endPass();
    else if (rasterizer && !(player_ && player_->aborting))
        rasterizer->paint();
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
