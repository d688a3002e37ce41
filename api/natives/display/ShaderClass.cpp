#include "api/natives/display/ShaderClass.h"

#include "api/natives/display/ShaderObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

ShaderClass::ShaderClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ShaderClass), classVTable->traits());
    return ::new (memory) ShaderClass(classVTable);
}

vm::VMObject* ShaderClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ShaderObject), vtable->traits());
    return ::new (memory) ShaderObject(vtable, classObject->prototype());
}

} // namespace api
