#include "api/natives/events/EventDispatcherClass.h"

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

EventDispatcherClass::EventDispatcherClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* EventDispatcherClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<EventDispatcherClass>(classVTable);
}

vm::VMObject* EventDispatcherClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<EventDispatcherObject>(classObject);
}

} // namespace api
