#include "api/natives/display/PerspectiveProjectionClass.h"

#include "api/natives/display/PerspectiveProjectionObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

PerspectiveProjectionClass::PerspectiveProjectionClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* PerspectiveProjectionClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(PerspectiveProjectionClass), classVTable->traits());
    return ::new (memory) PerspectiveProjectionClass(classVTable);
}

vm::VMObject* PerspectiveProjectionClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(PerspectiveProjectionObject), vtable->traits());
    return ::new (memory) PerspectiveProjectionObject(vtable, classObject->prototype());
}

} // namespace api
