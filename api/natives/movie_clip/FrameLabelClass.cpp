#include "api/natives/movie_clip/FrameLabelClass.h"

#include "api/natives/movie_clip/FrameLabelObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

FrameLabelClass::FrameLabelClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* FrameLabelClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<FrameLabelClass>(classVTable);
}

vm::VMObject* FrameLabelClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<FrameLabelObject>(classObject);
}

} // namespace api
