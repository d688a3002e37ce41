#include "api/natives/printing/PrintJobClass.h"

#include "api/natives/printing/PrintJobObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

PrintJobClass::PrintJobClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* PrintJobClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<PrintJobClass>(classVTable);
}

vm::VMObject* PrintJobClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<PrintJobObject>(classObject);
}

} // namespace api
