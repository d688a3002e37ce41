#include "api/natives/events/TouchEventClass.h"

#include "api/natives/events/TouchEventObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

TouchEventClass::TouchEventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TouchEventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TouchEventClass>(classVTable);
}

vm::VMObject* TouchEventClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<TouchEventObject>(classObject);
}

} // namespace api
