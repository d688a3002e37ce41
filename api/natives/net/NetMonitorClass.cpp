#include "api/natives/net/NetMonitorClass.h"

#include "api/natives/net/NetMonitorObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

NetMonitorClass::NetMonitorClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NetMonitorClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(NetMonitorClass), classVTable->traits());
    return ::new (memory) NetMonitorClass(classVTable);
}

vm::VMObject* NetMonitorClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(NetMonitorObject), vtable->traits());
    return ::new (memory) NetMonitorObject(vtable, classObject->prototype());
}

} // namespace api
