#include "api/natives/display/PerspectiveProjectionClass.h"

#include "api/natives/display/PerspectiveProjectionObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

PerspectiveProjectionClass::PerspectiveProjectionClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* PerspectiveProjectionClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<PerspectiveProjectionClass>(classVTable);
}

vm::VMObject* PerspectiveProjectionClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<PerspectiveProjectionObject>(classObject);
}

} // namespace api
