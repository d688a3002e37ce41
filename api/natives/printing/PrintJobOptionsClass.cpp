#include "api/natives/printing/PrintJobOptionsClass.h"

#include "api/natives/printing/PrintJobOptionsObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

PrintJobOptionsClass::PrintJobOptionsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* PrintJobOptionsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<PrintJobOptionsClass>(classVTable);
}

vm::VMObject* PrintJobOptionsClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<PrintJobOptionsObject>(classObject);
}

} // namespace api
