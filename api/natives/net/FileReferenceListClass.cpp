#include "api/natives/net/FileReferenceListClass.h"

#include "api/natives/net/FileReferenceListObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

FileReferenceListClass::FileReferenceListClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* FileReferenceListClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(FileReferenceListClass), classVTable->traits());
    return ::new (memory) FileReferenceListClass(classVTable);
}

vm::VMObject* FileReferenceListClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(FileReferenceListObject), vtable->traits());
    return ::new (memory) FileReferenceListObject(vtable, classObject->prototype());
}

} // namespace api
