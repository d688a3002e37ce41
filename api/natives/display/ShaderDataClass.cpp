#include "api/natives/display/ShaderDataClass.h"

#include "api/natives/display/ShaderDataObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

ShaderDataClass::ShaderDataClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderDataClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ShaderDataClass), classVTable->traits());
    return ::new (memory) ShaderDataClass(classVTable);
}

vm::VMObject* ShaderDataClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ShaderDataObject), vtable->traits());
    return ::new (memory) ShaderDataObject(vtable, classObject->prototype());
}

} // namespace api
