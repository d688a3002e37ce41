#include "display/DisplayList.h"
#include "display/EditTextView.h"
#include "display/Layer3DProjector.h"
#include "display/PointerInput.h"
#include "display/SCharacter.h"
#include "display/SObject.h"

namespace display {

namespace {

EditTextView* editTextOf(SObject* object)
{
    return object && object->kind == SCharacter::EditText ? object->aux().editText : nullptr;
}

} // namespace

SObject* DisplayList::activeTextField() const
{
    return focusObject && focusObject->kind == SCharacter::EditText ? focusObject : nullptr;
}

bool DisplayList::setTextFocus(SObject* field, bool notify)
{
    if (!field)
        textCursor = TextCursorNone;
    SObject* const before = activeTextField();
    if (field == before)
        return false;
    textSelecting = false;
    applyFocusChange(field, notify);
    if (focusObject)
        focusObject->modified(SObject::Changed);
    if (before && before->displayList() == this)
        before->modified(SObject::Changed);
    return activeTextField() != before;
}

bool DisplayList::objectPoint(const SObject& object, SPOINT viewPoint, SPOINT& out) const
{
    const int32_t scale = renderRoot_->raster.pixelScale;
    const SPOINT device{viewPoint.x * scale, viewPoint.y * scale};
    MATRIX toPlane, inverse;
    if (const SObject* plane = PointerInput::planeAbove(object, toPlane)) {
        // The ray meets the plane's extension behind the eye too: only a point drawn in front of
        // the near plane is one the pointer can be over.
        const Layer3DProjector* projector = plane->layer3DProjector();
        SPOINT local, shown;
        if (!projector || !projector->localPoint(*plane, device, local) || !projector->devicePoint(*plane, local, shown, nullptr) ||
            !toPlane.invert(inverse, toPlane.isFloat()))
            return false;
        out = inverse.transformPoint(local);
        return true;
    }
    MATRIX matrix;
    if (!object.deviceMatrix(matrix) || !matrix.invert(inverse, matrix.isFloat()))
        return false;
    out = inverse.transformPoint(device);
    return true;
}

bool DisplayList::trackTextSelection(SObject* field, SPOINT viewPoint, int32_t mode)
{
    EditTextView* view = editTextOf(field);
    SPOINT local;
    if (!view || !view->selectable() || !objectPoint(*field, viewPoint, local)) {
        textSelecting = false;
        return false;
    }
    if (mode != 1 && !textSelecting)
        return false;
    textSelecting = mode != 0;
    const bool changed = view->trackSelection(local, mode == 1);
    if (changed)
        field->modified(SObject::Changed);
    return changed;
}

} // namespace display
