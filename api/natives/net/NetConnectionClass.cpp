#include "api/natives/net/NetConnectionClass.h"

#include "api/natives/net/NetConnectionObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

NetConnectionClass::NetConnectionClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NetConnectionClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NetConnectionClass>(classVTable);
}

vm::VMObject* NetConnectionClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<NetConnectionObject>(classObject);
}

} // namespace api
