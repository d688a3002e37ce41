#include "api/natives/events/InputEventSupport.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/EventObject.h"

#include "display/DisplayList.h"
#include "display/Geometry.h"
#include "display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include <cmath>

namespace api {

double InputEventSupport::stageCoordinate(EventObject* event, double localX, double localY, bool vertical)
{
    vm::VMObject* target = event->target();
    if (!target || !EventDispatcherObject::isInstanceOfClassNamed(target, "skellan.display.InteractiveObject"))
        return 0;
    display::SObject* node = static_cast<DisplayObject*>(target)->node();
    if (!node)
        return 0;
    const display::MATRIX toStage = nodeToStage(node);
    const display::SPOINT twips {int32_t(std::trunc(localX * 20)), int32_t(std::trunc(localY * 20))};
    const display::SPOINT stage = toStage.transformPoint(twips);
    return (vertical ? stage.y : stage.x) / 20.0;
}

display::MATRIX InputEventSupport::nodeToStage(const display::SObject* node)
{
    const display::DisplayList* list = node->displayList();
    if (list && list->root() == node)
        return display::MATRIX::identity(false);
    display::MATRIX out = node->matrix;
    for (const display::SObject* above = node->parent; above && !(list && list->root() == above); above = above->parent) {
        display::MATRIX step = above->matrix;
        out = display::MATRIX::concat(out, step);
    }
    return out;
}

bool InputEventSupport::stageToNode(const display::SObject* node, double stageX, double stageY, double& x, double& y)
{
    const display::MATRIX m = nodeToStage(node);
    const double a = m.getA();
    const double b = m.getB();
    const double c = m.getC();
    const double d = m.getD();
    const double determinant = a * d - b * c;
    if (determinant == 0)
        return false;
    const double dx = stageX - m.tx;
    const double dy = stageY - m.ty;
    x = (d * dx - c * dy) / determinant;
    y = (a * dy - b * dx) / determinant;
    return true;
}

void InputEventSupport::updateAfterEvent(vm::VMObject* event)
{
    static_cast<player::PlayerQvmCore*>(event->core())->player().updateAfterEventRequested = true;
}

} // namespace api
