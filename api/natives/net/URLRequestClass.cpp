#include "api/natives/net/URLRequestClass.h"

#include "api/natives/net/URLRequestObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

URLRequestClass::URLRequestClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* URLRequestClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(URLRequestClass), classVTable->traits());
    return ::new (memory) URLRequestClass(classVTable);
}

vm::VMObject* URLRequestClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(URLRequestObject), vtable->traits());
    return ::new (memory) URLRequestObject(vtable, classObject->prototype());
}

} // namespace api
