#include "api/natives/net/NetConnectionClass.h"

#include "api/natives/net/NetConnectionObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

NetConnectionClass::NetConnectionClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NetConnectionClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(NetConnectionClass), classVTable->traits());
    return ::new (memory) NetConnectionClass(classVTable);
}

vm::VMObject* NetConnectionClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(NetConnectionObject), vtable->traits());
    return ::new (memory) NetConnectionObject(vtable, classObject->prototype());
}

} // namespace api
