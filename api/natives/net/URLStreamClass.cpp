#include "api/natives/net/URLStreamClass.h"

#include "api/natives/net/URLStreamObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

URLStreamClass::URLStreamClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* URLStreamClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(URLStreamClass), classVTable->traits());
    return ::new (memory) URLStreamClass(classVTable);
}

vm::VMObject* URLStreamClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(URLStreamObject), vtable->traits());
    return ::new (memory) URLStreamObject(vtable, classObject->prototype());
}

} // namespace api
