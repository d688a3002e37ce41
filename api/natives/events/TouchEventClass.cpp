#include "api/natives/events/TouchEventClass.h"

#include "api/natives/events/TouchEventObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

TouchEventClass::TouchEventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TouchEventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(TouchEventClass), classVTable->traits());
    return ::new (memory) TouchEventClass(classVTable);
}

vm::VMObject* TouchEventClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(TouchEventObject), vtable->traits());
    return ::new (memory) TouchEventObject(vtable, classObject->prototype());
}

} // namespace api
