#pragma once

#include "vm/objects/ClassClosure.h"

#include <optional>
#include <string>

namespace legacy {
class ExternalInterfaceRegistry;
}

namespace player {
class PlayerToplevel;
class SecurityContext;
}

namespace api {

// The class object of ExternalInterface. On the device no container with script hosts the player:
// nothing is available, host evaluation answers null, and registered callbacks are only kept, in
// the player's registry that first-generation content shares. A host's script container makes it
// available; its evaluations answer null, so calls reach it as XML requests. The host-access checks
// hold either way.
class ExternalInterfaceClass : public vm::ClassClosure {
public:
    explicit ExternalInterfaceClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    bool get_available();
    vm::String* get_objectID() { return nullptr; }
    bool get_activeX() { return false; }
    void _initJS();
    vm::String* _evalJS(vm::String* expression);
    vm::String* _callOut(vm::String* request);
    void _addCallback(vm::String* functionName, vm::VMObject* closure, bool hasNullCallback);
    vm::String* _quotedStringFromString(vm::String* text);
    vm::String* _quotedStringFromError(vm::VMObject* error);
    // The names a call out marshals of an object: its public variables and readable properties,
    // then its dynamic properties that do not hold functions.
    vm::VMObject* _getPropNames(vm::Atom object);

private:
    player::PlayerToplevel* playerToplevel() const;
    legacy::ExternalInterfaceRegistry& registry() const;
    // SecurityError 2060 unless the running code may script the hosting page.
    void checkHostAccess();
    vm::String* quoted(vm::String* text, bool fromError);
    // The container's answer as a script string; null for none.
    vm::String* reply(const std::optional<std::string>& text);
};

} // namespace api
