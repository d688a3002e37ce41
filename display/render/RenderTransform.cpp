#include "display/render/RenderTransform.h"

#include "display/SObject.h"

namespace display {

bool TransformStack::push(uint8_t blendMode, const ColorTransform* colorTransform, uint16_t groupId, void* blendShader)
{
    if (count >= maxEntries)
        return false;
    blendModes[count] = blendMode;
    groupIds[count] = groupId;
    hasColorTransform[count] = colorTransform != nullptr;
    colorTransforms[count] = colorTransform ? *colorTransform : ColorTransform();
    blendShaders[count] = blendShader;
    ++count;
    return true;
}

RenderTransform RenderTransform::concatObject(const SObject& object) const
{
    RenderTransform out;
    MATRIX own = object.matrix, parent = matrix;
    out.matrix = MATRIX::concat(own, parent);
    out.colorTransform = ColorTransform::concatInto(colorTransform, object.colorTransform());
    out.stack = stack;
    return out;
}

} // namespace display
