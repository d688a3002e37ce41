// 3-D layers: the subtree is drawn flat into a layer of its own, which is shown in perspective.
// On the software path the layer is the object's kept rendering (see drawLayer).

#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"

namespace display {

namespace {

class Subtree final : public Layer3DContent {
public:
    Subtree(SObject& object, const RenderPass& outer, const RenderTransform& rt) : object_(object), outer_(outer), rt_(rt) {}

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
        RColor* clip = object_.beginInlineLayer(pass, inside, nullptr, content, gpuMask);
        object_.update(pass, content, clip, 0);
        if (gpuMask)
            pass.gpu->popMask();
    }

private:
    SObject& object_;
    const RenderPass& outer_;
    const RenderTransform& rt_;
};

} // namespace

bool SObject::drawLayer3D(RenderPass& pass, const RenderTransform& rt)
{
    if (!pass.gpu) {
        // A 3-D layer inside another is drawn flat in the outer one's plane.
        if (!isOuter3DLayer(pass.drawRoot))
            return false;
        // Nothing of it shows in the stage pass's region: nothing to draw; else its layer draws it.
        const RenderRoot* root = layer();
        return !pass.drawRoot && !root->layerRect.isEmpty() && !pass.meets(root->layerRect);
    }
    // On the GPU each 3-D layer, nested ones too, is seen through its own perspective.
    if (!has3DMatrix())
        return false;
    Subtree content(*this, pass, rt);
    if (!pass.gpu->drawLayer3D(*this, rt, content))
        return false;
    flags |= Drawn;
    return true;
}

} // namespace display
