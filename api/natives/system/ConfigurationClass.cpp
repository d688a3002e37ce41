#include "api/natives/system/ConfigurationClass.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ConfigurationClass::ConfigurationClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable, [](vm::ClassClosure* c) -> vm::VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
}

vm::ClassClosure* ConfigurationClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ConfigurationClass>(classVTable);
}

vm::String* ConfigurationClass::get_testAutomationConfiguration()
{
    return core()->newStringLatin1("");
}

} // namespace api
