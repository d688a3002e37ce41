#include "api/natives/events/TextEventClass.h"

#include "api/natives/events/TextEventObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

TextEventClass::TextEventClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TextEventClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TextEventClass>(classVTable);
}

vm::VMObject* TextEventClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<TextEventObject>(classObject);
}

} // namespace api
