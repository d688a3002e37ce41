#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of CustomActions, which only the authoring tool serves: once their arguments pass
// the null checks, every member raises IllegalOperationError 2013.
class CustomActionsClass : public vm::ClassClosure {
public:
    explicit CustomActionsClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // --- static natives ---
    void installActions(vm::String* name, vm::String* data);
    void uninstallActions(vm::String* name);
    vm::String* getActions(vm::String* name);
    vm::VMObject* actionsList() { refuse(); }

private:
    [[noreturn]] void refuse();
};

} // namespace api
