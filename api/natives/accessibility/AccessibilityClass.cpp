#include "api/natives/accessibility/AccessibilityClass.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

constexpr int32_t kFeatureUnavailable = 2014;

} // namespace

AccessibilityClass::AccessibilityClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* AccessibilityClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<AccessibilityClass>(classVTable);
}

void AccessibilityClass::sendEvent(vm::VMObject*, uint32_t, uint32_t, bool)
{
    toplevel()->throwError(vm::kClassIllegalOperationError, kFeatureUnavailable);
}

void AccessibilityClass::updateProperties()
{
    if (static_cast<player::PlayerToplevel*>(toplevel())->isPrimordialPlayer())
        toplevel()->throwError(vm::kClassIllegalOperationError, kFeatureUnavailable);
}

} // namespace api
