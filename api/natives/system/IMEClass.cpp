#include "api/natives/system/IMEClass.h"

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

IMEClass::IMEClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable, [](vm::ClassClosure* c) -> vm::VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
}

vm::ClassClosure* IMEClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<IMEClass>(classVTable);
}

vm::VMObject* IMEClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<EventDispatcherObject>(classObject);
}

} // namespace api
