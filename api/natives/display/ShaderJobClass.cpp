#include "api/natives/display/ShaderJobClass.h"

#include "api/natives/display/ShaderJobObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ShaderJobClass::ShaderJobClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ShaderJobClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ShaderJobClass>(classVTable);
}

vm::VMObject* ShaderJobClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<ShaderJobObject>(classObject);
}

} // namespace api
