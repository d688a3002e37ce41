#include "api/natives/events/TextEventClass.h"

#include "api/natives/events/TextEventObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

TextEventClass::TextEventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TextEventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(TextEventClass), classVTable->traits());
    return ::new (memory) TextEventClass(classVTable);
}

vm::VMObject* TextEventClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(TextEventObject), vtable->traits());
    return ::new (memory) TextEventObject(vtable, classObject->prototype());
}

} // namespace api
