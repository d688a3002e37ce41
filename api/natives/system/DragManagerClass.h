#pragma once

#include "vm/objects/ClassClosure.h"

#include <memory>

namespace vm {
class String;
}

namespace api {

class DragManager;

// The class object of NativeDragManager: static natives over the drag manager the player's
// platform factory makes for it. Action names are NativeDragActions' constants.
class DragManagerClass : public vm::ClassClosure {
public:
    explicit DragManagerClass(vm::VTable* classVTable);
    ~DragManagerClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // Made by the player's platform factory on first use.
    DragManager& manager();

    bool get_isSupported();
    vm::String* get_dropAction();
    // COPY, MOVE and LINK choose their action; any other text chooses none.
    void set_dropAction(vm::String* action);
    bool get_isDragging();
    // Null unless the calling code may reach the drag's initiator.
    vm::VMObject* get_dragInitiator();
    void acceptDragDrop(vm::VMObject* target);
    void doDrag(vm::VMObject* dragInitiator, vm::VMObject* clipboard, vm::VMObject* dragImage, vm::VMObject* offset,
                vm::VMObject* allowedActions);

private:
    vm::String* actionName(const char* constant);

    std::unique_ptr<DragManager> manager_;
};

} // namespace api
