#pragma once

#include <cstdint>
#include <string>

namespace player {
class PlayerToplevel;
class SecurityContext;
}

namespace vm {
class ClassClosure;
class String;
}

namespace api {

class SoundHost;

// What the sound natives share: their classes by name, the player's sound host, text and
// security helpers.
class SoundScript
{
public:
    // The class of a qualified name in the player API block; ReferenceError 1065 without one.
    static vm::ClassClosure* requireClass(player::PlayerToplevel* toplevel, const char* qualifiedName);
    // The player's sound host; null while the player keeps none.
    static SoundHost* host(player::PlayerToplevel* toplevel);
    static std::string utf8(vm::String* text);
    static vm::String* string(player::PlayerToplevel* toplevel, const std::string& text);
    // The content version of the running code's movie (0 without one).
    static int32_t contentVersion(player::PlayerToplevel* toplevel);
    // SecurityError of the player's policy code for the refused access of caller to target: code 2
    // gives 2193 and so on; 0 and 1 raise nothing.
    static void throwAccessError(player::PlayerToplevel* toplevel, int32_t code, const char* operation,
                                 const std::string& callerUrl, const std::string& targetUrl);
    // The access test of the running code to target; throws the sound access error for the
    // operation when it is refused (the same context is always allowed).
    static void checkAccess(player::PlayerToplevel* toplevel, player::SecurityContext* target, const char* operation);
};

} // namespace api
