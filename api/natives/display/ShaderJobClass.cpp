#include "api/natives/display/ShaderJobClass.h"

#include "api/natives/display/ShaderJobObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

ShaderJobClass::ShaderJobClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderJobClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ShaderJobClass), classVTable->traits());
    return ::new (memory) ShaderJobClass(classVTable);
}

vm::VMObject* ShaderJobClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ShaderJobObject), vtable->traits());
    return ::new (memory) ShaderJobObject(vtable, classObject->prototype());
}

} // namespace api
