// Transform objects of first-generation content (class 1106): the matrix, colour transform and
// pixel bounds of one display object, reached through the object's clip script object so that a
// transform outliving its display object finds nothing.
#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/SObject.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyGeometry.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <algorithm>

namespace legacy {

namespace {

using display::SObject;

// The transform counts the clip object it reads through (its trace marks it as native data), so
// a clip object that only transforms still name lives on, finding nothing once its clip is gone.
void releaseClipObject(void* clipObject)
{
    static_cast<ScriptObject*>(clipObject)->dropRef();
}

ScriptObject* clipObjectOf(const ScriptObject* transform)
{
    if (!transform || transform->kind() != ScriptObject::kTransform)
        return nullptr;
    return static_cast<ScriptObject*>(transform->aux().nativeData);
}

void construct(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* self = call.thisObject;
    if (!call.construct || !self->isPlainObject() || call.argumentCount != 1 ||
        call.arguments[0].resolved().kind() != ScriptAtom::kDisplayObject) {
        call.thisObject = nullptr;
        return;
    }
    SObject* node = host.clipOfTarget(call.arguments[0]);
    if (!node) {
        self->setNativeData(nullptr, nullptr);
        return;
    }
    self->setKind(ScriptObject::kTransform);
    ScriptObject* clipObject = host.clipObject(node);
    clipObject->incrementRef();
    self->setNativeData(clipObject, &releaseClipObject);
}

// The node changed by script: it leaves the timeline's hands from version 9 on.
void markChanged(LegacyNativeHost& host, SObject& node)
{
    node.modified(SObject::Changed);
    if (host.effectiveContentVersion() >= 9)
        node.flags |= SObject::ScriptOwnedTransform;
}

}  // namespace

display::SObject* legacyTransformTarget(const ScriptObject* transform)
{
    const ScriptObject* clip = clipObjectOf(transform);
    return clip ? static_cast<SObject*>(clip->displayObject()) : nullptr;
}

void LegacyTransform::dispatch(LegacyNativeCall& call)
{
    ScriptObject* self = call.thisObject;
    if (!self)
        return;
    if (call.word == 0)
        return construct(call);
    LegacyNativeHost& host = nativeHost(call);
    SObject* node = legacyTransformTarget(self);
    if (!node)
        return;
    switch (call.word) {
    case 101:
        call.result = makeLegacyMatrix(host, node->matrix);
        return;
    case 102: {
        display::MATRIX matrix;
        // Reading the matrix may run script that removes the node.
        if (call.argumentCount == 0 || !host.readMatrix(call.arguments[0], matrix) || !(node = legacyTransformTarget(self)))
            return;
        node->setMatrix(matrix);
        markChanged(host, *node);
        return;
    }
    case 103: {
        display::MATRIX matrix;
        if (node->concatenatedMatrix(matrix))
            call.result = makeLegacyMatrix(host, matrix);
        return;
    }
    case 105:
        call.result = makeLegacyColorTransform(host, node->colorTransform());
        return;
    case 106: {
        const double* values = call.argumentCount > 0 ? legacyColorTransformValues(LegacyContext::asObject(call.arguments[0])) : nullptr;
        if (!values)
            return;
        double copy[8];
        std::copy_n(values, 8, copy);
        node->setColorTransform(colorTransformFromDoubles(copy));
        markChanged(host, *node);
        return;
    }
    case 107:
        call.result = makeLegacyColorTransform(host, node->concatenatedColorTransform());
        return;
    case 109: {
        const display::SRECT bounds = node->pixelBounds();
        call.result = makeLegacyRectangle(host, bounds.xmin, bounds.ymin, double(bounds.xmax) - bounds.xmin, double(bounds.ymax) - bounds.ymin);
        return;
    }
    default:
        return;
    }
}

}  // namespace legacy
