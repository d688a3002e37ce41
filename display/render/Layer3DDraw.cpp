// 3-D layers: the subtree is drawn flat into a layer of its own, which is shown in perspective.
// On the software path the layer is the object's kept rendering (see drawLayer), and the 3-D layers
// inside it are drawn after it, each through its own transform and its parents' together.

#include "display/DisplayList.h"
#include "display/Layer3DProjector.h"
#include "display/Layer3DRecord.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/LayerDraw.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"

namespace display {

namespace {

class Subtree final : public Layer3DContent {
public:
    Subtree(SObject& object, const RenderPass& outer, const RenderTransform& rt, LayerFilters* flatFilters)
        : object_(object), outer_(outer), rt_(rt), flatFilters_(flatFilters)
    {
    }

    void draw(const MATRIX& matrix) override
    {
        // The colour transform and blend layers apply to the layer as a whole, not inside it.
        RenderTransform inside = rt_;
        inside.matrix = matrix;
        inside.colorTransform = ColorTransform();
        inside.stack.clear();
        // Everything of the subtree goes into the layer, whatever part of the stage is redrawn.
        constexpr int32_t kFar = 0x3FFFFFFF;
        RenderPass pass(outer_.list, nullptr, outer_.gpu, SRECT{-kFar, kFar, -kFar, kFar});
        RenderTransform content;
        bool gpuMask = false;
        RColor* clip = object_.drawUnlayered(pass, inside, nullptr, content, gpuMask);
        object_.update(pass, content, clip, 0);
        if (gpuMask)
            pass.gpu->popMask();
    }

    SPOINT targetOrigin() const override { return outer_.origin; }
    LayerFilters* flatFilters() const override { return flatFilters_; }
    double contentScale() const override { return outer_.list ? outer_.list->contentScale : 1.0; }

private:
    SObject& object_;
    const RenderPass& outer_;
    const RenderTransform& rt_;
    LayerFilters* flatFilters_;
};

// Nothing of the object's 3-D layer shows in the stage pass's region.
bool layerMissesPass(const SObject& object, const RenderPass& pass)
{
    const RenderRoot* root = object.layer();
    return !pass.drawRoot && !root->layerBounds.isEmpty() && !pass.meets(root->layerBounds);
}

// The clip of the object's scroll rectangle in the pass, seen through the 3-D layers around it (with the
// draw's perspective in a draw into bitmap data), for the 3-D layers inside it: drawn through their own
// transforms, they are not cut by the flat rendering's clip. Not built when a corner lies behind the near
// plane. It serves this pass alone, whose rasterizer frees it.
RColor* projectedScrollClip(const SObject& object, RenderPass& pass, RColor* clip)
{
    const RenderRoot* root = object.layer();
    const Layer3DProjector* projector = object.layer3DProjector();
    if (!root || !root->scrolls() || !object.has3DLayer() || !projector || !pass.rasterizer)
        return clip;
    const DrawSpace drawSpace{pass.drawRoot, pass.drawMatrix, pass.drawStage};
    const SRECT local = root->scrollBounds();
    SPOINT quad[4];
    for (int i = 0; i < 4; ++i) {
        if (!projector->devicePoint(object, rectPointAt(local, i), quad[i], pass.drawRoot ? &drawSpace : nullptr))
            return clip;
        quad[i].x -= pass.origin.x;
        quad[i].y -= pass.origin.y;
    }
    RColor* fill = nullptr;
    RColor::newClip(fill);
    REdge* edges = quadToEdges(quad, fill, ruleNonZero);
    pass.rasterizer->keepUntilPassEnds(edges, fill);
    pass.rasterizer->addColors(edges, nullptr, nullptr, nullptr);
    pass.rasterizer->addColors(nullptr, fill, clip, nullptr);
    return fill;
}

} // namespace

bool SObject::drawLayer3D(RenderPass& pass, const RenderTransform& rt)
{
    if (!pass.gpu) {
        if (!has3DMatrix())
            return false;
        // One inside another is seen through both transforms, not in its parent's flat rendering.
        if (!isOuter3DLayer(pass.drawRoot))
            return true;
        return layerMissesPass(*this, pass);
    }
    // On the GPU each 3-D layer, nested ones too, is seen through its own perspective; an outer flattened
    // one's filters act on what the stage shows of it, those inside included. One inside another draws
    // into that one's flat rendering, not the stage's space, so its filters act on its flat rendering.
    if (!has3DMatrix())
        return false;
    RenderRoot* root = layer();
    bool flattened = !pass.drawRoot && isOuter3DLayer() && isFlattened3DLayer() && root->hasFilters();
    if (flattened) {
        const SRECT pixels = pass.targetPixels(projectedBounds(*this));
        flattened = !pixels.isEmpty() && pass.gpu->beginLayer(pixels);
    }
    // Otherwise its filters act on its flat rendering, as in software.
    Subtree content(*this, pass, rt, !flattened && root->hasFilters() ? root->filters.get() : nullptr);
    const bool drawn = pass.gpu->drawLayer3D(*this, rt, content);
    if (flattened)
        pass.gpu->endFilteredLayer(*root->filters, pass.list ? pass.list->contentScale : 1.0);
    if (!drawn)
        return false;
    flags |= Drawn;
    return true;
}

void SObject::draw3DLayersInside(RenderPass& pass, const RenderTransform& rt, RColor* clip)
{
    // Each comes after its parent and before the next one's, in the order the GPU draws them; the
    // colour transforms and blend layers around it apply as they would in its parent's rendering.
    if (!layers3DBelow)
        return;
    RenderTransform content = rt;
    content.matrix = contentMatrix(rt.matrix);
    for (SObject* child = firstChildInReach(); child; child = child->nextSibling) {
        if (pass.aborting())
            return;
        if (!child->layers3DIn() || !(child->flags & Visible) || (child->flags & IsMask) || child->clipDepth())
            continue;
        RenderTransform own = content.concatObject(*child);
        child->pushBlendLayer(pass, content, own);
        if (child->has3DMatrix() && !layerMissesPass(*child, pass) && !child->drawLayer(pass, own, clip, nullptr, false)) {
            // Without its layer it is drawn flat, as an outer one is.
            drawWithoutLayer(*child, pass, own, clip, 0);
        }
        // A flattened one holds those inside it in its rendering.
        if (!child->has3DMatrix() || !child->transform3D()->flattened)
            child->draw3DLayersInside(pass, own, projectedScrollClip(*child, pass, clip));
    }
}

} // namespace display
