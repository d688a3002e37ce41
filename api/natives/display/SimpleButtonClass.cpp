#include "api/natives/display/SimpleButtonClass.h"

#include "api/natives/display/SimpleButtonObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

SimpleButtonClass::SimpleButtonClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SimpleButtonClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(SimpleButtonClass), classVTable->traits());
    return ::new (memory) SimpleButtonClass(classVTable);
}

vm::VMObject* SimpleButtonClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(SimpleButtonObject), vtable->traits());
    return ::new (memory) SimpleButtonObject(vtable, classObject->prototype());
}

} // namespace api
