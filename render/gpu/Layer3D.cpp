#include "render/gpu/Layer3D.h"

#include "display/DisplayList.h"
#include "display/SObject.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RenderTransform.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/RenderTargetNode.h"
#include "render/soft/geometry/Layer3DGeometry.h"
#include "render/soft/geometry/ProjectedLayer.h"

#include <algorithm>

namespace render {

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
    PerspectiveProjection projection = Layer3DGeometry::projectionFor(object);
    ProjectedLayer layer;
    if (!layer.project(ProjectedLayer::toStagePixels(object), projection, local, list->stageMatrix(), s))
        return true;
    if (!layer.place(local, rt.matrix, s, target->width(), target->height()) || !renderer.beginLayer(layer.layerPixels))
        return false;
    // The layer holds the whole content, not only what the frame's clip lets through.
    renderer.popClipRect();
    renderer.pushClipRect(layer.layerPixels);
    renderer.scheduleClear(RenderTargetNode::kColor | RenderTargetNode::kDepth);
    content.draw(layer.contentMatrix);
    renderer.endProjectedLayer(layer.polygon, layer.vertexCount, layer.layerFromTarget, rt);
    return true;
}

} // namespace render
