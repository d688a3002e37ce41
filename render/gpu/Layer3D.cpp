#include "render/gpu/Layer3D.h"

#include "display/DisplayList.h"
#include "display/SObject.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RenderTransform.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/OffscreenTarget.h"
#include "render/gpu/RenderTargetNode.h"
#include "render/soft/geometry/Layer3DGeometry.h"
#include "render/soft/geometry/ProjectedLayer.h"

#include <algorithm>
#include <iterator>

namespace render {

namespace {

// Rounds v down (up) to a multiple of a, for any sign of v.
int32_t alignDown(int32_t v, int32_t a)
{
    const int32_t r = v % a;
    return r < 0 ? v - r - a : v - r;
}

int32_t alignUp(int32_t v, int32_t a)
{
    const int32_t down = alignDown(v, a);
    return down == v ? v : down + a;
}

} // namespace

struct Layer3D::Child {
    std::unique_ptr<OffscreenTarget> target;
    float polygon[8][2];
    int32_t vertexCount;
    double mapping[9];
    display::RenderTransform state;
};

Layer3D::Layer3D() = default;
Layer3D::~Layer3D() = default;

void Layer3D::prepare(int32_t alignment, display::SRECT& frame, uint32_t flags)
{
    collectsChildren_ = (flags & kInto3DTarget) != 0;
    if (frame.isEmpty() || alignment <= 1)
        return;
    frame = {alignDown(frame.xmin, alignment), alignUp(frame.xmax, alignment), alignDown(frame.ymin, alignment),
             alignUp(frame.ymax, alignment)};
}

bool Layer3D::draw(GLRenderer& renderer, display::SObject& object, const display::RenderTransform& rt, display::Layer3DContent& content)
{
    const RenderTargetNode* target = renderer.currentTarget();
    const display::DisplayList* list = object.displayList();
    if (!target || !list)
        return false;
    const display::SRECT local = object.subtreeBounds(display::MATRIX());
    if (local.isEmpty())
        return true;
    const int32_t s = std::max(1, renderer.twipsPerPixel());
    display::PerspectiveProjection projection = Layer3DGeometry::perspective(object);
    display::Matrix4 eyeSpace;
    object.get3DMatrix(eyeSpace, &projection);
    // Projected into the target it is drawn on: the outermost layer's, whose corner may lie away from
    // the stage's.
    Layer3D* outer = renderer.openLayer3D();
    const bool collected = outer && outer->collectsChildren_;
    const display::SPOINT origin = collected ? outer->top_->origin_ : content.targetOrigin();
    display::MATRIX layout = list->stageMatrix();
    layout.tx -= origin.x;
    layout.ty -= origin.y;
    ProjectedLayer projected;
    if (!projected.project(eyeSpace, projection, local, layout, s))
        return true;
    if (!projected.place(local, rt.matrix, s, target->width(), target->height()))
        return false;
    Layer3D layer;
    layer.origin_ = origin;
    if (collected) {
        if (outer->top_->heldChildren_ >= kMaxHeldChildren)
            return false;
        ++outer->top_->heldChildren_;
        layer.top_ = outer->top_;
        // The parent layer lands on its target with its own state; this one lands beside it.
        layer.state_ = outer->state_;
        layer.state_.colorTransform = display::ColorTransform::concatInto(outer->state_.colorTransform, rt.colorTransform);
        for (int32_t i = 0; i < rt.stack.count; ++i)
            layer.state_.stack.push(rt.stack.blendModes[i], rt.stack.hasColorTransform[i] ? &rt.stack.colorTransforms[i] : nullptr,
                                    rt.stack.groupIds[i], rt.stack.blendShaders[i]);
    } else {
        layer.state_ = rt;
    }
    display::SRECT frame = projected.layerPixels;
    layer.prepare(kFrameAlignment, frame, kInto3DTarget);
    frame = {std::max(0, frame.xmin), std::min(target->width(), frame.xmax), std::max(0, frame.ymin), std::min(target->height(), frame.ymax)};
    if (!renderer.beginLayer(frame))
        return false;
    // The layer holds the whole content, not only what the frame's clip lets through.
    renderer.popClipRect();
    renderer.pushClipRect(frame);
    renderer.scheduleClear(RenderTargetNode::kColor | RenderTargetNode::kDepth);
    renderer.setOpenLayer3D(&layer);
    content.draw(projected.contentMatrix);
    renderer.setOpenLayer3D(outer);
    std::unique_ptr<OffscreenTarget> drawn = renderer.takeOffscreen();
    if (display::LayerFilters* filters = content.flatFilters(); drawn && filters)
        renderer.filterKeptLayer(*drawn, projected.layerPixels, *filters, content.contentScale() * projected.resolution);
    if (collected) {
        auto child = std::make_unique<Child>();
        child->target = std::move(drawn);
        std::copy(&projected.polygon[0][0], &projected.polygon[0][0] + 16, &child->polygon[0][0]);
        child->vertexCount = projected.vertexCount;
        std::copy(projected.layerFromTarget, projected.layerFromTarget + 9, child->mapping);
        child->state = layer.state_;
        outer->children_.push_back(std::move(child));
        std::move(layer.children_.begin(), layer.children_.end(), std::back_inserter(outer->children_));
        return true;
    }
    renderer.drawProjectedLayer(std::move(drawn), projected.polygon, projected.vertexCount, projected.layerFromTarget, rt);
    for (std::unique_ptr<Child>& child : layer.children_)
        renderer.drawProjectedLayer(std::move(child->target), child->polygon, child->vertexCount, child->mapping, child->state);
    return true;
}

} // namespace render
