#include "api/natives/printing/PrintJobOptionsClass.h"

#include "api/natives/printing/PrintJobOptionsObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

PrintJobOptionsClass::PrintJobOptionsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* PrintJobOptionsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(PrintJobOptionsClass), classVTable->traits());
    return ::new (memory) PrintJobOptionsClass(classVTable);
}

vm::VMObject* PrintJobOptionsClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(PrintJobOptionsObject), vtable->traits());
    return ::new (memory) PrintJobOptionsObject(vtable, classObject->prototype());
}

} // namespace api
