#include "api/natives/system/CustomActionsClass.h"

#include "player/core/script/PlayerToplevel.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

constexpr int32_t kAuthoringOnly = 2013;

} // namespace

CustomActionsClass::CustomActionsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* CustomActionsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CustomActionsClass>(classVTable);
}

void CustomActionsClass::installActions(vm::String* name, vm::String* data)
{
    auto* script = static_cast<player::PlayerToplevel*>(toplevel());
    script->checkNullArgument(name, "name");
    script->checkNullArgument(data, "data");
    refuse();
}

void CustomActionsClass::uninstallActions(vm::String* name)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(name, "name");
    refuse();
}

vm::String* CustomActionsClass::getActions(vm::String* name)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(name, "name");
    refuse();
}

void CustomActionsClass::refuse()
{
    toplevel()->throwError(vm::kClassIllegalOperationError, kAuthoringOnly);
}

} // namespace api
