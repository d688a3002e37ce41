#include "api/natives/events/MouseEventClass.h"

#include "api/natives/events/MouseEventObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

MouseEventClass::MouseEventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* MouseEventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(MouseEventClass), classVTable->traits());
    return ::new (memory) MouseEventClass(classVTable);
}

vm::VMObject* MouseEventClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(MouseEventObject), vtable->traits());
    return ::new (memory) MouseEventObject(vtable, classObject->prototype());
}

} // namespace api
