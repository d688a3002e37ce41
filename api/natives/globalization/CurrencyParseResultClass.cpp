#include "api/natives/globalization/CurrencyParseResultClass.h"

#include "api/natives/globalization/CurrencyParseResultObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

CurrencyParseResultClass::CurrencyParseResultClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* CurrencyParseResultClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(CurrencyParseResultClass), classVTable->traits());
    return ::new (memory) CurrencyParseResultClass(classVTable);
}

vm::VMObject* CurrencyParseResultClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(CurrencyParseResultObject), vtable->traits());
    return ::new (memory) CurrencyParseResultObject(vtable, classObject->prototype());
}

} // namespace api
