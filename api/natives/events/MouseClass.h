#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {
class String;
}

namespace api {

// The class object of Mouse: static natives that hide and show the system pointer through the
// player. This touch device has no cursor, so the cursor members answer that nothing is shown.
class MouseClass : public vm::ClassClosure {
public:
    explicit MouseClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // --- static natives ---
    void hide();
    void show();
    bool supportsCursor() const { return false; }
    // Null: the device shows no cursor.
    vm::String* cursor() const { return nullptr; }
    // Any text, even one naming no cursor, is taken without effect.
    void setCursor(vm::String*) {}
    // Named cursors have nowhere to show: registering and unregistering are accepted and change nothing.
    void registerCursor(vm::String*, vm::VMObject*) {}
    void unregisterCursor(vm::String*) {}
    bool supportsNativeCursor() const { return false; }
};

} // namespace api
