#include "api/natives/events/MouseEventClass.h"

#include "api/natives/events/MouseEventObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

MouseEventClass::MouseEventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* MouseEventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<MouseEventClass>(classVTable);
}

vm::VMObject* MouseEventClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<MouseEventObject>(classObject);
}

} // namespace api
