#include "api/natives/stage/StageClass.h"

#include "api/natives/stage/StageObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

StageClass::StageClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StageClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StageClass>(classVTable);
}

vm::VMObject* StageClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<StageObject>(classObject);
}

} // namespace api
