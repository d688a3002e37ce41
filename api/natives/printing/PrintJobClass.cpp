#include "api/natives/printing/PrintJobClass.h"

#include "api/natives/printing/PrintJobObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

PrintJobClass::PrintJobClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* PrintJobClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(PrintJobClass), classVTable->traits());
    return ::new (memory) PrintJobClass(classVTable);
}

vm::VMObject* PrintJobClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(PrintJobObject), vtable->traits());
    return ::new (memory) PrintJobObject(vtable, classObject->prototype());
}

} // namespace api
