#include "api/natives/display/ShaderClass.h"

#include "api/natives/display/ShaderObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ShaderClass::ShaderClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ShaderClass>(classVTable);
}

vm::VMObject* ShaderClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<ShaderObject>(classObject);
}

} // namespace api
