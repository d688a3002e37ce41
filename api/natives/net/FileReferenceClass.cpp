#include "api/natives/net/FileReferenceClass.h"

#include "api/natives/net/FileReferenceObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

FileReferenceClass::FileReferenceClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* FileReferenceClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(FileReferenceClass), classVTable->traits());
    return ::new (memory) FileReferenceClass(classVTable);
}

vm::VMObject* FileReferenceClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(FileReferenceObject), vtable->traits());
    return ::new (memory) FileReferenceObject(vtable, classObject->prototype());
}

} // namespace api
