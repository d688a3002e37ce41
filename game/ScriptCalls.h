#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace vm {
class MethodEnv;
class String;
class VMObject;
struct AotFrame;
}

namespace game {

// What the game's hand-written bodies do to script values by name: read, write and call public
// members, find a class of the game's block or of the player API, bind a method, convert text.
class ScriptCalls
{
public:
    static vm::Atom member(vm::MethodEnv* env, vm::Atom object, const char* name);
    static void setMember(vm::MethodEnv* env, vm::Atom object, const char* name, vm::Atom value);
    static vm::Atom call(vm::MethodEnv* env, vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments);
    static vm::Atom call(vm::MethodEnv* env, vm::Atom object, const char* name, const vm::Atom* arguments, int32_t count);
    // A new instance of a class value, constructed without arguments.
    static vm::Atom construct(vm::Atom type);
    // A class of the game's block by the multiname its declaration gives it (GameBlock::ClassName).
    static vm::Atom gameClass(vm::AotFrame& frame, uint32_t name);
    // A class of the player API block by its id.
    static vm::Atom playerClass(vm::MethodEnv* env, uint32_t classId);
    // Mouse.show or Mouse.hide of the player API: the system pointer shown or hidden.
    static void showPointer(vm::MethodEnv* env, bool show);
    // A method of the object's class, by its name in any namespace, bound to the object.
    static vm::Atom boundMethod(vm::MethodEnv* env, vm::VMObject* object, const char* name);
    // addFrameScript(N - 1, frameN, ...) on the clip for each of the frame numbers N.
    static void addFrameScripts(vm::MethodEnv* env, vm::VMObject* clip, std::span<const int32_t> frames);
    // Calls a method of the object's class by its name in any namespace (protected and private ones too).
    static vm::Atom callMethod(vm::MethodEnv* env, vm::VMObject* object, const char* name);
    // The slot of a name in any namespace.
    static uint32_t slotNamed(vm::VMObject* object, const char* name);
    static std::string text(vm::MethodEnv* env, vm::Atom value);
    // One console line of the values joined by blanks, as the script's trace writes it.
    static void trace(vm::MethodEnv* env, vm::VMObject* global, std::initializer_list<vm::Atom> values);
    // addEventListener(type, listener, false, 0, weak) on the target.
    static void listen(vm::MethodEnv* env, vm::Atom target, const char* type, vm::Atom listener, bool weak = false);
    // The player's setInterval and clearInterval with no extra arguments.
    static uint32_t setInterval(vm::MethodEnv* env, vm::Atom closure, double delayMs);
    static void clearInterval(vm::MethodEnv* env, uint32_t id);
    // The player's setTimeout: the closure runs once with the arguments after the delay.
    static uint32_t setTimeout(vm::MethodEnv* env, vm::Atom closure, double delayMs, vm::Atom* arguments, int32_t count);
    static uint32_t setTimeout(vm::MethodEnv* env, vm::Atom closure, double delayMs, std::initializer_list<vm::Atom> arguments = {});
    static vm::Atom stringAtom(vm::MethodEnv* env, const std::string& utf8);
    // Out of the keyboard's tab order. An object without the member is left as it is, unless it
    // is dynamic: then it keeps the value for scripts that read it.
    static void untab(vm::MethodEnv* env, vm::Atom object);
};

} // namespace game
