#include "api/natives/system/ResponderClass.h"

#include "api/natives/system/ResponderObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

ResponderClass::ResponderClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ResponderClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ResponderClass), classVTable->traits());
    return ::new (memory) ResponderClass(classVTable);
}

vm::VMObject* ResponderClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ResponderObject), vtable->traits());
    return ::new (memory) ResponderObject(vtable, classObject->prototype());
}

} // namespace api
