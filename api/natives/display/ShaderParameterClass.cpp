#include "api/natives/display/ShaderParameterClass.h"

#include "api/natives/display/ShaderParameterObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ShaderParameterClass::ShaderParameterClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderParameterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ShaderParameterClass>(classVTable);
}

vm::VMObject* ShaderParameterClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<ShaderParameterObject>(classObject);
}

} // namespace api
