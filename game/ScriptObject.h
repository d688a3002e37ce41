#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace vm {
class MethodEnv;
class VMObject;
}

namespace game {

// A script object as the game's compiled bodies use it: public members by name, the flags of the
// document, calls, and the moves of a clip's timeline. The clips and the document reach each
// other only by name, as the movie's own scripts do.
class ScriptObject
{
public:
    ScriptObject(vm::MethodEnv* env, vm::Atom object) : env_(env), object_(object) {}
    ScriptObject(vm::MethodEnv* env, vm::VMObject* object);

    vm::Atom atom() const { return object_; }
    vm::MethodEnv* env() const { return env_; }
    bool isNull() const { return vm::atomIsNullOrUndefined(object_); }

    // A member that holds an object: a named child, the root, the parent.
    ScriptObject operator[](const char* name) const { return {env_, get(name)}; }
    ScriptObject operator[](const std::string& name) const { return (*this)[name.c_str()]; }
    ScriptObject root() const { return (*this)["root"]; }
    ScriptObject parent() const { return (*this)["parent"]; }

    vm::Atom get(const char* name) const;
    void set(const char* name, vm::Atom value) const;
    bool is(const char* name) const;
    bool is(const std::string& name) const { return is(name.c_str()); }
    void setFlag(const char* name, bool value) const;
    double number(const char* name) const;
    void setNumber(const char* name, double value) const;
    int32_t integer(const char* name) const;
    std::string text(const char* name) const;

    vm::Atom call(const char* name, std::initializer_list<vm::Atom> arguments = {}) const;
    // A method of the object bound to it, as the value of its name.
    vm::Atom method(const char* name) const { return get(name); }
    void listen(const char* type, vm::Atom listener) const;
    void unlisten(const char* type, vm::Atom listener) const;
    // Touchable: the button mode on and a CLICK listener.
    void arm(vm::Atom listener) const;

    void stop() const { call("stop"); }
    void gotoAndStop(int32_t frame) const;
    void gotoAndStop(const char* label) const;
    void gotoAndPlay(int32_t frame) const;
    void gotoAndPlay(const char* label) const;
    int32_t currentFrame() const { return integer("currentFrame"); }
    std::string currentLabel() const;
    void show(bool visible) const { setFlag("visible", visible); }
    void moveTo(double x, double y) const;
    // Out of the keyboard's tab order.
    void untab() const { setFlag("tabEnabled", false); }

    vm::Atom textAtom(const char* value) const;
    vm::Atom numberAtom(double value) const;

    // The clip's construction: its fields, its base class, then its frame scripts (frameN at N - 1).
    static void constructClip(vm::VMObject* self, vm::MethodEnv* env, std::span<const int32_t> scriptedFrames);
    static void constructClip(vm::VMObject* self, vm::MethodEnv* env, std::initializer_list<int32_t> scriptedFrames)
    {
        constructClip(self, env, std::span<const int32_t>(scriptedFrames.begin(), scriptedFrames.size()));
    }

private:
    vm::MethodEnv* env_;
    vm::Atom object_;
};

} // namespace game
