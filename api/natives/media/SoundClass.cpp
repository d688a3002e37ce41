#include "api/natives/media/SoundClass.h"

#include "api/natives/media/SoundObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

SoundClass::SoundClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SoundClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(SoundClass), classVTable->traits());
    return ::new (memory) SoundClass(classVTable);
}

vm::VMObject* SoundClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(SoundObject), vtable->traits());
    return ::new (memory) SoundObject(vtable, classObject->prototype());
}

} // namespace api
