#include "api/natives/system/ResponderClass.h"

#include "api/natives/system/ResponderObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ResponderClass::ResponderClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ResponderClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ResponderClass>(classVTable);
}

vm::VMObject* ResponderClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<ResponderObject>(classObject);
}

} // namespace api
