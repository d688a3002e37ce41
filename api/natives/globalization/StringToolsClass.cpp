#include "api/natives/globalization/StringToolsClass.h"

#include "api/natives/globalization/StringToolsObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

StringToolsClass::StringToolsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StringToolsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(StringToolsClass), classVTable->traits());
    return ::new (memory) StringToolsClass(classVTable);
}

vm::VMObject* StringToolsClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(StringToolsObject), vtable->traits());
    return ::new (memory) StringToolsObject(vtable, classObject->prototype());
}

vm::VMObject* StringToolsClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "collation");
}

} // namespace api
