#include "api/natives/events/EventClass.h"

#include "api/natives/events/EventObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

EventClass::EventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* EventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(EventClass), classVTable->traits());
    return ::new (memory) EventClass(classVTable);
}

vm::VMObject* EventClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(EventObject), vtable->traits());
    return ::new (memory) EventObject(vtable, classObject->prototype());
}

} // namespace api
