#include "api/natives/globalization/CurrencyFormatterClass.h"

#include "api/natives/globalization/CurrencyFormatterObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

CurrencyFormatterClass::CurrencyFormatterClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* CurrencyFormatterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(CurrencyFormatterClass), classVTable->traits());
    return ::new (memory) CurrencyFormatterClass(classVTable);
}

vm::VMObject* CurrencyFormatterClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(CurrencyFormatterObject), vtable->traits());
    return ::new (memory) CurrencyFormatterObject(vtable, classObject->prototype());
}

vm::VMObject* CurrencyFormatterClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "numberformat");
}

} // namespace api
