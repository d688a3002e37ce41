#include "api/natives/events/EventClass.h"

#include "api/natives/events/EventObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

EventClass::EventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* EventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<EventClass>(classVTable);
}

vm::VMObject* EventClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<EventObject>(classObject);
}

} // namespace api
