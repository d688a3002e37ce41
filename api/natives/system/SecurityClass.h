#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {
class ArrayObject;
class String;
}

namespace api {

// The class object of Security: domain grants, policy files, the caller's sandbox and the
// exact-settings switch, checked here and carried out by the player's security command. It
// cannot be instantiated.
class SecurityClass : public vm::ClassClosure {
public:
    explicit SecurityClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    void allowDomain(vm::Atom* domains, int32_t count) { grant(kAllowDomain, domains, count); }
    void allowInsecureDomain(vm::Atom* domains, int32_t count) { grant(kAllowInsecureDomain, domains, count); }
    void loadPolicyFile(vm::String* url);
    vm::String* get_sandboxType();
    // No page hosts the movie on this device.
    vm::String* get_pageDomain() { return nullptr; }
    bool get_exactSettings();
    void set_exactSettings(bool value);
    // The configuration decides when it says anything; else the switch script set.
    bool get_disableQVM1Loading();
    // Only code that may script the root movie, itself third-generation content, sets it.
    void set_disableQVM1Loading(bool value);
    // Values crossing the sandbox bridge: the arguments copied into the toplevel of the object
    // given (null without one, or for 2^29 arguments or more), and a result copied back.
    vm::ArrayObject* duplicateSandboxBridgeInputArguments(vm::Atom toplevelObject, vm::VMObject* arguments);
    vm::Atom duplicateSandboxBridgeOutputArgument(vm::Atom toplevelObject, vm::Atom value);
    // There is no settings panel on this device.
    void showSettings(vm::String*) {}

private:
    enum CommandKind : int32_t { kAllowDomain = 0, kAllowInsecureDomain = 1, kLoadPolicyFile = 2 };

    // Both kinds refuse the application sandbox, then an empty list, then a text holding NUL,
    // before anything is granted.
    void grant(CommandKind kind, vm::Atom* domains, int32_t count);
};

} // namespace api
