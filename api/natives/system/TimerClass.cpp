#include "api/natives/system/TimerClass.h"

#include "api/natives/system/TimerObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

TimerClass::TimerClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TimerClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(TimerClass), classVTable->traits());
    return ::new (memory) TimerClass(classVTable);
}

vm::VMObject* TimerClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(TimerObject), vtable->traits());
    return ::new (memory) TimerObject(vtable, classObject->prototype());
}

} // namespace api
