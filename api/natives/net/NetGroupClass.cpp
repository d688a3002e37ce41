#include "api/natives/net/NetGroupClass.h"

#include "api/natives/net/NetGroupObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

NetGroupClass::NetGroupClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NetGroupClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NetGroupClass>(classVTable);
}

vm::VMObject* NetGroupClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<NetGroupObject>(classObject);
}

} // namespace api
