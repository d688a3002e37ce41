#include "api/natives/net/SocketClass.h"

#include "api/natives/net/SocketObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

SocketClass::SocketClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SocketClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SocketClass>(classVTable);
}

vm::VMObject* SocketClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<SocketObject>(classObject);
}

} // namespace api
