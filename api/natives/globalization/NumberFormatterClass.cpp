#include "api/natives/globalization/NumberFormatterClass.h"

#include "api/natives/globalization/NumberFormatterObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

NumberFormatterClass::NumberFormatterClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NumberFormatterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(NumberFormatterClass), classVTable->traits());
    return ::new (memory) NumberFormatterClass(classVTable);
}

vm::VMObject* NumberFormatterClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(NumberFormatterObject), vtable->traits());
    return ::new (memory) NumberFormatterObject(vtable, classObject->prototype());
}

vm::VMObject* NumberFormatterClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "numberformat");
}

} // namespace api
