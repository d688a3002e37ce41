#include "display/DisplayList.h"
#include "display/EditTextView.h"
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
    MATRIX device, inverse;
    if (!object.deviceMatrix(device) || !device.invert(inverse, device.isFloat()))
        return false;
    const int32_t scale = renderRoot_->raster.pixelScale;
    out = inverse.transformPoint({viewPoint.x * scale, viewPoint.y * scale});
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
