#include "api/natives/display/DisplayObjectClass.h"

#include "api/natives/display/DisplayObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

DisplayObjectClass::DisplayObjectClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* DisplayObjectClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(DisplayObjectClass), classVTable->traits());
    return ::new (memory) DisplayObjectClass(classVTable);
}

vm::VMObject* DisplayObjectClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(DisplayObject), vtable->traits());
    return ::new (memory) DisplayObject(vtable, classObject->prototype());
}

} // namespace api
