#include "api/natives/globalization/NumberFormatterClass.h"

#include "api/natives/globalization/NumberFormatterObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

NumberFormatterClass::NumberFormatterClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NumberFormatterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NumberFormatterClass>(classVTable);
}

vm::VMObject* NumberFormatterClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<NumberFormatterObject>(classObject);
}

vm::VMObject* NumberFormatterClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "numberformat");
}

} // namespace api
