#include "api/natives/system/TimerEventClass.h"

#include "api/natives/system/TimerEventObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

TimerEventClass::TimerEventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TimerEventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(TimerEventClass), classVTable->traits());
    return ::new (memory) TimerEventClass(classVTable);
}

vm::VMObject* TimerEventClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(TimerEventObject), vtable->traits());
    return ::new (memory) TimerEventObject(vtable, classObject->prototype());
}

} // namespace api
