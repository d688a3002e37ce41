#include "api/natives/events/GestureEventClass.h"

#include "api/natives/events/GestureEventObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

GestureEventClass::GestureEventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* GestureEventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(GestureEventClass), classVTable->traits());
    return ::new (memory) GestureEventClass(classVTable);
}

vm::VMObject* GestureEventClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(GestureEventObject), vtable->traits());
    return ::new (memory) GestureEventObject(vtable, classObject->prototype());
}

} // namespace api
