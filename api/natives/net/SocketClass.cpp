#include "api/natives/net/SocketClass.h"

#include "api/natives/net/SocketObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

SocketClass::SocketClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SocketClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(SocketClass), classVTable->traits());
    return ::new (memory) SocketClass(classVTable);
}

vm::VMObject* SocketClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(SocketObject), vtable->traits());
    return ::new (memory) SocketObject(vtable, classObject->prototype());
}

} // namespace api
