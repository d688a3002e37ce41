#include "api/natives/system/TimerClass.h"

#include "api/natives/system/TimerObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

TimerClass::TimerClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TimerClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TimerClass>(classVTable);
}

vm::VMObject* TimerClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<TimerObject>(classObject);
}

} // namespace api
