#include "api/natives/globalization/CollatorClass.h"

#include "api/natives/globalization/CollatorObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

CollatorClass::CollatorClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* CollatorClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(CollatorClass), classVTable->traits());
    return ::new (memory) CollatorClass(classVTable);
}

vm::VMObject* CollatorClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(CollatorObject), vtable->traits());
    return ::new (memory) CollatorObject(vtable, classObject->prototype());
}

vm::VMObject* CollatorClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "collation");
}

} // namespace api
