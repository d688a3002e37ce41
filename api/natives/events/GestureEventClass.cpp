#include "api/natives/events/GestureEventClass.h"

#include "api/natives/events/GestureEventObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

GestureEventClass::GestureEventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* GestureEventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<GestureEventClass>(classVTable);
}

vm::VMObject* GestureEventClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<GestureEventObject>(classObject);
}

} // namespace api
