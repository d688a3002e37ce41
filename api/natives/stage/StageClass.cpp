#include "api/natives/stage/StageClass.h"

#include "api/natives/stage/StageObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

StageClass::StageClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StageClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(StageClass), classVTable->traits());
    return ::new (memory) StageClass(classVTable);
}

vm::VMObject* StageClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(StageObject), vtable->traits());
    return ::new (memory) StageObject(vtable, classObject->prototype());
}

} // namespace api
