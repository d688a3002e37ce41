#include "api/natives/media/SoundClass.h"

#include "api/natives/media/SoundObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

SoundClass::SoundClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SoundClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SoundClass>(classVTable);
}

vm::VMObject* SoundClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<SoundObject>(classObject);
}

} // namespace api
