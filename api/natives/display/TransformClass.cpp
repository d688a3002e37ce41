#include "api/natives/display/TransformClass.h"

#include "api/natives/display/TransformObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

TransformClass::TransformClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TransformClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(TransformClass), classVTable->traits());
    return ::new (memory) TransformClass(classVTable);
}

vm::VMObject* TransformClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(TransformObject), vtable->traits());
    return ::new (memory) TransformObject(vtable, classObject->prototype());
}

} // namespace api
