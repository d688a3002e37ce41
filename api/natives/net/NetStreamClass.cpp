#include "api/natives/net/NetStreamClass.h"

#include "api/natives/net/NetStreamObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

NetStreamClass::NetStreamClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NetStreamClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(NetStreamClass), classVTable->traits());
    return ::new (memory) NetStreamClass(classVTable);
}

vm::VMObject* NetStreamClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(NetStreamObject), vtable->traits());
    return ::new (memory) NetStreamObject(vtable, classObject->prototype());
}

} // namespace api
