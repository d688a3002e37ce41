#include "api/natives/globalization/StringToolsClass.h"

#include "api/natives/globalization/StringToolsObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

StringToolsClass::StringToolsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StringToolsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StringToolsClass>(classVTable);
}

vm::VMObject* StringToolsClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<StringToolsObject>(classObject);
}

vm::VMObject* StringToolsClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "collation");
}

} // namespace api
