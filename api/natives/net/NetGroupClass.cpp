#include "api/natives/net/NetGroupClass.h"

#include "api/natives/net/NetGroupObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

NetGroupClass::NetGroupClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NetGroupClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(NetGroupClass), classVTable->traits());
    return ::new (memory) NetGroupClass(classVTable);
}

vm::VMObject* NetGroupClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(NetGroupObject), vtable->traits());
    return ::new (memory) NetGroupObject(vtable, classObject->prototype());
}

} // namespace api
