#include "api/natives/display/ShaderParameterClass.h"

#include "api/natives/display/ShaderParameterObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

ShaderParameterClass::ShaderParameterClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderParameterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ShaderParameterClass), classVTable->traits());
    return ::new (memory) ShaderParameterClass(classVTable);
}

vm::VMObject* ShaderParameterClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ShaderParameterObject), vtable->traits());
    return ::new (memory) ShaderParameterObject(vtable, classObject->prototype());
}

} // namespace api
