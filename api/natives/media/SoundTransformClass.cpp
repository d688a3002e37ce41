#include "api/natives/media/SoundTransformClass.h"

#include "api/natives/media/SoundTransformObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

SoundTransformClass::SoundTransformClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SoundTransformClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SoundTransformClass>(classVTable);
}

vm::VMObject* SoundTransformClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<SoundTransformObject>(classObject);
}

SoundTransformObject* SoundTransformClass::newTransform()
{
    vm::Atom receiver = toAtom();
    return static_cast<SoundTransformObject*>(vm::atomPointer(construct(0, &receiver)));
}

} // namespace api
