#include "api/natives/display/ShaderDataClass.h"

#include "api/natives/display/ShaderDataObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ShaderDataClass::ShaderDataClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderDataClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ShaderDataClass>(classVTable);
}

vm::VMObject* ShaderDataClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<ShaderDataObject>(classObject);
}

} // namespace api
