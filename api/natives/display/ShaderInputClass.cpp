#include "api/natives/display/ShaderInputClass.h"

#include "api/natives/display/ShaderInputObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ShaderInputClass::ShaderInputClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderInputClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ShaderInputClass>(classVTable);
}

vm::VMObject* ShaderInputClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<ShaderInputObject>(classObject);
}

} // namespace api
