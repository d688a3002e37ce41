#include "api/natives/events/MouseEventObject.h"

#include "api/natives/events/InputEventSupport.h"

namespace api {

MouseEventObject::MouseEventObject(vm::VTable* vtable, vm::VMObject* delegate) : EventObject(vtable, delegate) {}

double MouseEventObject::getStageX()
{
    return InputEventSupport::stageCoordinate(this, localX_, localY_, false);
}

double MouseEventObject::getStageY()
{
    return InputEventSupport::stageCoordinate(this, localX_, localY_, true);
}

void MouseEventObject::updateAfterEvent()
{
    InputEventSupport::updateAfterEvent(this);
}

} // namespace api
