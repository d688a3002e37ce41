#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace api {

// The class object of Accessibility: no assistive technology listens on this platform.
class AccessibilityClass : public vm::ClassClosure {
public:
    explicit AccessibilityClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    bool get_active() { return false; }
    // IllegalOperationError 2014 always.
    void sendEvent(vm::VMObject* source, uint32_t childID, uint32_t eventType, bool nonHTML);
    // IllegalOperationError 2014 in the primordial player; nothing in the others.
    void updateProperties();
};

} // namespace api
