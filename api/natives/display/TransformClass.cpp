#include "api/natives/display/TransformClass.h"

#include "api/natives/display/TransformObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

TransformClass::TransformClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TransformClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TransformClass>(classVTable);
}

vm::VMObject* TransformClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<TransformObject>(classObject);
}

} // namespace api
