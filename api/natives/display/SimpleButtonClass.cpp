#include "api/natives/display/SimpleButtonClass.h"

#include "api/natives/display/SimpleButtonObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

SimpleButtonClass::SimpleButtonClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SimpleButtonClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SimpleButtonClass>(classVTable);
}

vm::VMObject* SimpleButtonClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<SimpleButtonObject>(classObject);
}

} // namespace api
