#include "api/natives/movie_clip/FrameLabelClass.h"

#include "api/natives/movie_clip/FrameLabelObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

FrameLabelClass::FrameLabelClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* FrameLabelClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(FrameLabelClass), classVTable->traits());
    return ::new (memory) FrameLabelClass(classVTable);
}

vm::VMObject* FrameLabelClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(FrameLabelObject), vtable->traits());
    return ::new (memory) FrameLabelObject(vtable, classObject->prototype());
}

} // namespace api
