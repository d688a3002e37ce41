#include "api/natives/events/EventDispatcherClass.h"

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

EventDispatcherClass::EventDispatcherClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* EventDispatcherClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(EventDispatcherClass), classVTable->traits());
    return ::new (memory) EventDispatcherClass(classVTable);
}

vm::VMObject* EventDispatcherClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(EventDispatcherObject), vtable->traits());
    return ::new (memory) EventDispatcherObject(vtable, classObject->prototype());
}

} // namespace api
