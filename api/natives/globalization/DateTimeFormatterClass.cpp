#include "api/natives/globalization/DateTimeFormatterClass.h"

#include "api/natives/globalization/DateTimeFormatterObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

DateTimeFormatterClass::DateTimeFormatterClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* DateTimeFormatterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<DateTimeFormatterClass>(classVTable);
}

vm::VMObject* DateTimeFormatterClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<DateTimeFormatterObject>(classObject);
}

vm::VMObject* DateTimeFormatterClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "calendar");
}

} // namespace api
