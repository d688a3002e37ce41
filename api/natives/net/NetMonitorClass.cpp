#include "api/natives/net/NetMonitorClass.h"

#include "api/natives/net/NetMonitorObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

NetMonitorClass::NetMonitorClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NetMonitorClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NetMonitorClass>(classVTable);
}

vm::VMObject* NetMonitorClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<NetMonitorObject>(classObject);
}

} // namespace api
