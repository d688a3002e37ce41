#include "api/natives/loader_info/LoaderInfoClass.h"

#include "api/natives/loader_info/LoaderInfoObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

LoaderInfoClass::LoaderInfoClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* LoaderInfoClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(LoaderInfoClass), classVTable->traits());
    return ::new (memory) LoaderInfoClass(classVTable);
}

vm::VMObject* LoaderInfoClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(LoaderInfoObject), vtable->traits());
    return ::new (memory) LoaderInfoObject(vtable, classObject->prototype());
}

} // namespace api
