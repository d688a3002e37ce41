#include "api/natives/system/EventObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"

namespace api {

EventObject::EventObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

EventObject::~EventObject()
{
    gc::RCObject::clearSlot(&type_);
}

void EventObject::initialize(vm::String* type, bool bubbles, bool cancelable)
{
    gc::GC::writeBarrierRC(collector(), this, &type_, type);
    bubbles_ = bubbles;
    cancelable_ = cancelable;
}

} // namespace api
