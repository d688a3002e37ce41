#include "api/natives/net/NetStreamClass.h"

#include "api/natives/net/NetStreamObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

NetStreamClass::NetStreamClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NetStreamClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NetStreamClass>(classVTable);
}

vm::VMObject* NetStreamClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<NetStreamObject>(classObject);
}

} // namespace api
