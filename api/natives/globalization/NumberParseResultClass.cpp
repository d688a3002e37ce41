#include "api/natives/globalization/NumberParseResultClass.h"

#include "api/natives/globalization/NumberParseResultObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

NumberParseResultClass::NumberParseResultClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NumberParseResultClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NumberParseResultClass>(classVTable);
}

vm::VMObject* NumberParseResultClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<NumberParseResultObject>(classObject);
}

} // namespace api
