#include "api/natives/globalization/CurrencyParseResultClass.h"

#include "api/natives/globalization/CurrencyParseResultObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

CurrencyParseResultClass::CurrencyParseResultClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* CurrencyParseResultClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CurrencyParseResultClass>(classVTable);
}

vm::VMObject* CurrencyParseResultClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<CurrencyParseResultObject>(classObject);
}

} // namespace api
