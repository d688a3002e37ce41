#include "platform/ios/app/PlayerTextEditServices.h"

#include "display/DisplayList.h"
#include "display/SObject.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageViewController.h"
#include "platform/ios/shell/View.h"
#include "player/core/CorePlayerContent.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"

#include <cmath>

namespace platform {

namespace {

text::RichEdit* engineOf(display::SObject* object)
{
    // Every text field of the player is drawn and edited through its script object's FieldView.
    display::EditTextView* view = object ? object->aux().editText : nullptr;
    return view ? &static_cast<text::FieldView*>(view)->field() : nullptr;
}

double scaleOf(const display::MATRIX& m, bool vertical)
{
    const double first = m.isFloat() ? (vertical ? m.fc() : m.fa()) : (vertical ? m.c : m.a) / 65536.0;
    const double second = m.isFloat() ? (vertical ? m.fd() : m.fb()) : (vertical ? m.d : m.b) / 65536.0;
    return std::hypot(first, second);
}

} // namespace

display::SObject* PlayerTextEditServices::objectOf(const text::RichEdit& field) const
{
    display::SObject* active = player_.movieContent().mainList().activeTextField();
    return engineOf(active) == &field ? active : nullptr;
}

text::RichEdit* PlayerTextEditServices::focusedEditText(coreplayer::View& view)
{
    return view.displayList() ? engineOf(view.displayList()->activeTextField()) : nullptr;
}

display::SRECT PlayerTextEditServices::boundsInStage(text::RichEdit& field)
{
    display::SObject* object = objectOf(field);
    display::MATRIX toStage;
    if (!object || !object->concatenatedMatrix(toStage))
        return field.bounds();
    return toStage.transformRect(field.bounds());
}

bool PlayerTextEditServices::scaleProducts(text::RichEdit& field, double& x, double& y)
{
    display::SObject* object = objectOf(field);
    if (!object)
        return false;
    x = y = 1;
    const display::DisplayList* list = object->displayList();
    for (const display::SObject* node = object; node && !(list && node == list->root()); node = node->parent) {
        x *= scaleOf(node->matrix, false);
        y *= scaleOf(node->matrix, true);
    }
    return true;
}

void PlayerTextEditServices::markChanged(text::RichEdit& field)
{
    if (display::SObject* object = objectOf(field))
        object->modified(display::SObject::Changed);
}

bool PlayerTextEditServices::dispatchChange(text::RichEdit& field)
{
    display::SObject* object = objectOf(field);
    if (!object || !object->scriptObject())
        return false;
    player_.movieContent().dispatchTextFieldEvent(object, "change", std::u16string());
    return true;
}

bool PlayerTextEditServices::compatibility(int32_t formatVersion)
{
    return player_.swfVersion() >= formatVersion;
}

int32_t PlayerTextEditServices::lowestContentApiLevel()
{
    // Content below version 10 is level 1, version 10 level 9, each later version two more.
    const int32_t version = player_.swfVersion();
    return version < 10 ? 1 : version > 29 ? 49 : 9 + 2 * (version - 10);
}

bool PlayerTextEditServices::usingGPUFullScreenScaling(coreplayer::View& view)
{
    return view.rendersOnGpu() && view.isFullScreen() && view.fullScreenScalingAllowed();
}

bool PlayerTextEditServices::softKeyboardEvent(coreplayer::View& view, int32_t kind, const display::SRECT& pixels, bool userTriggered)
{
    return view.dispatchSoftKeyboardEvent(kind, pixels.xmin, pixels.ymin, pixels.xmax - pixels.xmin, pixels.ymax - pixels.ymin, userTriggered);
}

void PlayerTextEditServices::softKeyboardHidden(coreplayer::View& view)
{
    view.onSoftKeyboardHidden();
}

bool PlayerTextEditServices::softKeyboardTargetNeedsKeyboard(coreplayer::View& view)
{
    return view.softKeyboardTargetNeedsKeyboard();
}

void PlayerTextEditServices::removeTextFocus(coreplayer::View& view)
{
    if (view.displayList())
        view.displayList()->setTextFocus(nullptr, true);
}

void PlayerTextEditServices::scrollRectIntoView(const cg::Rect& rect, const cg::Rect& viewRect)
{
    if (stageController_)
        stageController_->scrollRectIntoView(rect, viewRect);
}

} // namespace platform
