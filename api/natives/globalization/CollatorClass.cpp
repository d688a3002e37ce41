#include "api/natives/globalization/CollatorClass.h"

#include "api/natives/globalization/CollatorObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

CollatorClass::CollatorClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* CollatorClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CollatorClass>(classVTable);
}

vm::VMObject* CollatorClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<CollatorObject>(classObject);
}

vm::VMObject* CollatorClass::getAvailableLocaleIDNames()
{
    return globalization::availableLocaleNames(toplevel(), "collation");
}

} // namespace api
