#include "api/natives/events/GestureEventObject.h"

#include "api/natives/events/InputEventSupport.h"

namespace api {

GestureEventObject::GestureEventObject(vm::VTable* vtable, vm::VMObject* delegate) : EventObject(vtable, delegate) {}

double GestureEventObject::getStageX()
{
    return InputEventSupport::stageCoordinate(this, localX_, localY_, false);
}

double GestureEventObject::getStageY()
{
    return InputEventSupport::stageCoordinate(this, localX_, localY_, true);
}

double GestureEventObject::getTapStageX()
{
    return InputEventSupport::stageCoordinate(this, tapLocalX_, tapLocalY_, false);
}

double GestureEventObject::getTapStageY()
{
    return InputEventSupport::stageCoordinate(this, tapLocalX_, tapLocalY_, true);
}

void GestureEventObject::updateAfterEvent()
{
    InputEventSupport::updateAfterEvent(this);
}

} // namespace api
