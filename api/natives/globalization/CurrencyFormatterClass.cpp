#include "api/natives/globalization/CurrencyFormatterClass.h"

#include "api/natives/globalization/CurrencyFormatterObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

CurrencyFormatterClass::CurrencyFormatterClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* CurrencyFormatterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CurrencyFormatterClass>(classVTable);
}

vm::VMObject* CurrencyFormatterClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<CurrencyFormatterObject>(classObject);
}

vm::VMObject* CurrencyFormatterClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "numberformat");
}

} // namespace api
