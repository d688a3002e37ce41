#pragma once

#include "gc/HeldObject.h"
#include "legacy/ExternalInterfaceRegistry.h"

#include <string>

namespace player {
class PlayerToplevel;
class SecurityContext;
}

namespace vm {
class VMObject;
}

namespace api {

// A function that script-VM code offered to the container, kept in the player's registry beside
// the first-generation callbacks. The registry frees it at the end of the frame that replaced it,
// and the player's script core takes its records with it when it goes.
class ScriptExternalCallback final : public legacy::ExternalCallback {
public:
    // The closure is null when the script side registered a null function.
    ScriptExternalCallback(player::PlayerToplevel& toplevel, std::string name, player::SecurityContext* context,
                           vm::VMObject* closure, bool closureIsNull, bool privileged, std::string url);

    // Calls the function with the request and null arguments, as the container would; the reply
    // is the result's text, empty without a function or when the call threw.
    std::string invoke(const std::string& request) override;
    bool isScriptVmCallback() const override { return true; }
    bool removedWithMovie() const override { return closureIsNull_; }
    std::string url() const override { return url_; }
    bool privileged() const override { return privileged_; }
    vm::VMObject* closure() const;

private:
    player::PlayerToplevel& toplevel_;
    gc::HeldObject closure_;
    bool closureIsNull_;
    bool privileged_;
    std::string url_;
};

} // namespace api
