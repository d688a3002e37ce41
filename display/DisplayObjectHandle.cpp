#include "display/DisplayObjectHandle.h"

#include "display/SObject.h"

namespace display {

DisplayObjectHandle* DisplayObjectHandle::of(SObject& object)
{
    if (!object.handle)
        object.handle = new DisplayObjectHandle {&object, 1};
    return object.handle;
}

void DisplayObjectHandle::release()
{
    if (--references == 0)
        delete this;
}

} // namespace display
