#include "api/natives/display/ShaderInputClass.h"

#include "api/natives/display/ShaderInputObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

ShaderInputClass::ShaderInputClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderInputClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ShaderInputClass), classVTable->traits());
    return ::new (memory) ShaderInputClass(classVTable);
}

vm::VMObject* ShaderInputClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ShaderInputObject), vtable->traits());
    return ::new (memory) ShaderInputObject(vtable, classObject->prototype());
}

} // namespace api
