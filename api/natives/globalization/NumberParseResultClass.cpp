#include "api/natives/globalization/NumberParseResultClass.h"

#include "api/natives/globalization/NumberParseResultObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

NumberParseResultClass::NumberParseResultClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NumberParseResultClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(NumberParseResultClass), classVTable->traits());
    return ::new (memory) NumberParseResultClass(classVTable);
}

vm::VMObject* NumberParseResultClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(NumberParseResultObject), vtable->traits());
    return ::new (memory) NumberParseResultObject(vtable, classObject->prototype());
}

} // namespace api
