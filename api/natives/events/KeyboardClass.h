#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {
class String;
}

namespace api {

// The class object of Keyboard: the player's answers about the device's keys.
class KeyboardClass : public vm::ClassClosure {
public:
    explicit KeyboardClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // --- static natives ---
    // The device reports no lock-key states: neither lock is ever on.
    bool capsLock() const { return false; }
    bool numLock() const { return false; }
    // The player keeps no security context that content must reach to read the keys.
    bool isAccessible() const { return true; }
    bool hasVirtualKeyboard();
    // "alphanumeric" with alphanumeric keys, else "keypad" with a keypad, else "none".
    vm::String* physicalKeyboardType();
};

// The class object of XMLUI, which only the authoring tool offers: every call raises 2013.
class XMLUIClass : public vm::ClassClosure {
public:
    explicit XMLUIClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // --- static natives ---
    vm::String* getProperty(vm::String*) { refuse(); }
    void setProperty(vm::String*, vm::String*) { refuse(); }
    void accept() { refuse(); }
    void cancel() { refuse(); }

private:
    [[noreturn]] void refuse();
};

} // namespace api
