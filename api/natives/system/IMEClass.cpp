#include "api/natives/system/IMEClass.h"

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

IMEClass::IMEClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable, [](vm::ClassClosure* c) -> vm::VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
}

vm::ClassClosure* IMEClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(IMEClass), classVTable->traits());
    return ::new (memory) IMEClass(classVTable);
}

vm::VMObject* IMEClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(EventDispatcherObject), vtable->traits());
    return ::new (memory) EventDispatcherObject(vtable, classObject->prototype());
}

} // namespace api
