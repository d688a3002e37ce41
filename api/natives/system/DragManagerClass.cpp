#include "api/natives/system/DragManagerClass.h"

#include "api/natives/system/DragManager.h"
#include "api/natives/system/PlatformFactory.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <utility>

namespace api {

namespace {

constexpr int32_t kNativeDragActionsClassId = 36;

player::PlayerToplevel* playerToplevelOf(vm::ClassClosure* classObject)
{
    return static_cast<player::PlayerToplevel*>(classObject->toplevel());
}

} // namespace

DragManagerClass::DragManagerClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable, [](vm::ClassClosure* c) -> vm::VMObject* { return vm::allocateInstance<vm::VMObject>(c); })
{
    createDefaultPrototype();
}

DragManagerClass::~DragManagerClass() = default;

vm::ClassClosure* DragManagerClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<DragManagerClass>(classVTable);
}

DragManager& DragManagerClass::manager()
{
    if (!manager_)
        manager_ = PlatformFactory::of(playerToplevelOf(this)->playerCore()->player()).makeDragManager();
    return *manager_;
}

vm::String* DragManagerClass::actionName(const char* constant)
{
    vm::ClassClosure* actions = playerToplevelOf(this)->playerClass(kNativeDragActionsClassId);
    return core()->atomToString(toplevel()->getPublicProperty(actions->toAtom(), core()->internConstantString(constant)));
}

bool DragManagerClass::get_isSupported()
{
    return manager().isSupported();
}

vm::String* DragManagerClass::get_dropAction()
{
    switch (manager().dropAction()) {
    case DragManager::kCopy:
        return actionName("COPY");
    case DragManager::kMove:
        return actionName("MOVE");
    case DragManager::kLink:
        return actionName("LINK");
    case DragManager::kNone:
        break;
    }
    return actionName("NONE");
}

void DragManagerClass::set_dropAction(vm::String* action)
{
    DragManager::Action chosen = DragManager::kNone;
    if (action) {
        const std::pair<const char*, DragManager::Action> names[] = {
            {"COPY", DragManager::kCopy}, {"MOVE", DragManager::kMove}, {"LINK", DragManager::kLink}};
        for (const auto& [constant, value] : names)
            if (action->equals(actionName(constant)))
                chosen = value;
    }
    manager().setDropAction(chosen);
}

bool DragManagerClass::get_isDragging()
{
    return manager().isDragging();
}

vm::VMObject* DragManagerClass::get_dragInitiator()
{
    // A delivering platform would also check that the caller's context may reach the
    // initiator's; nothing here ever holds one.
    return manager().dragInitiator();
}

void DragManagerClass::acceptDragDrop(vm::VMObject* target)
{
    playerToplevelOf(this)->checkNullArgument(target, "target");
    manager().acceptDragDrop(target);
}

void DragManagerClass::doDrag(vm::VMObject*, vm::VMObject* clipboard, vm::VMObject*, vm::VMObject*, vm::VMObject*)
{
    playerToplevelOf(this)->checkNullArgument(clipboard, "clipboard");
    manager().doDrag();
}

} // namespace api
