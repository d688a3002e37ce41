#include "api/natives/media/SoundTransformClass.h"

#include "api/natives/media/SoundTransformObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

SoundTransformClass::SoundTransformClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SoundTransformClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(SoundTransformClass), classVTable->traits());
    return ::new (memory) SoundTransformClass(classVTable);
}

vm::VMObject* SoundTransformClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(SoundTransformObject), vtable->traits());
    return ::new (memory) SoundTransformObject(vtable, classObject->prototype());
}

SoundTransformObject* SoundTransformClass::newTransform()
{
    vm::Atom receiver = toAtom();
    return static_cast<SoundTransformObject*>(vm::atomPointer(construct(0, &receiver)));
}

} // namespace api
