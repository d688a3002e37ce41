#include "api/natives/events/EventObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"

namespace api {

EventObject::EventObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

EventObject::~EventObject()
{
    gc::RCObject::clearSlot(&type_);
    gc::RCObject::clearSlot(&target_);
    gc::RCObject::clearSlot(&currentTarget_);
}

void EventObject::setTarget(vm::VMObject* target)
{
    gc::GC::writeBarrierRC(collector(), this, &target_, target);
}

void EventObject::setCurrentTarget(vm::VMObject* target)
{
    gc::GC::writeBarrierRC(collector(), this, &currentTarget_, target);
}

void EventObject::initialize(vm::String* type, bool bubbles, bool cancelable)
{
    gc::GC::writeBarrierRC(collector(), this, &type_, type);
    bubbles_ = bubbles;
    cancelable_ = cancelable;
}

} // namespace api
