#include "api/natives/display/GraphicsClass.h"

#include "api/natives/display/GraphicsObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

GraphicsClass::GraphicsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* GraphicsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(GraphicsClass), classVTable->traits());
    return ::new (memory) GraphicsClass(classVTable);
}

vm::VMObject* GraphicsClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(GraphicsObject), vtable->traits());
    return ::new (memory) GraphicsObject(vtable, classObject->prototype());
}

} // namespace api
