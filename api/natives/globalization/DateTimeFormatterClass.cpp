#include "api/natives/globalization/DateTimeFormatterClass.h"

#include "api/natives/globalization/DateTimeFormatterObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

DateTimeFormatterClass::DateTimeFormatterClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* DateTimeFormatterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(DateTimeFormatterClass), classVTable->traits());
    return ::new (memory) DateTimeFormatterClass(classVTable);
}

vm::VMObject* DateTimeFormatterClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(DateTimeFormatterObject), vtable->traits());
    return ::new (memory) DateTimeFormatterObject(vtable, classObject->prototype());
}

vm::VMObject* DateTimeFormatterClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "calendar");
}

} // namespace api
