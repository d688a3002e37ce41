#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <initializer_list>

namespace vm {
class MethodEnv;
class VMCore;
class VMObject;
class String;
} // namespace vm

namespace api {

// Property reads and writes on an object as compiled script does them: through its getters and
// setters by public name, so every value passes the natives' conversions and checks.
class ScriptPropertyAccess {
public:
    ScriptPropertyAccess(vm::VMObject* self, vm::MethodEnv* env);

    void set(const char* name, vm::Atom value);
    void setNumber(const char* name, double value);
    void setUint(const char* name, uint32_t value);
    void setInt(const char* name, int32_t value);
    void setBoolean(const char* name, int32_t value);
    void setString(const char* name, vm::String* value);
    void setObject(const char* name, vm::VMObject* value);
    // For constructor entries marked "if given": a null argument keeps the native default.
    void setIfGiven(const char* name, vm::VMObject* value);
    vm::Atom get(const char* name);
    // A method of the receiver's own class called by name, private ones included, and the same
    // method bound to the receiver, as reading a method property makes one.
    vm::Atom call(const char* name, std::initializer_list<vm::Atom> arguments = {});
    vm::VMObject* boundMethod(const char* name);
    // A variable of the receiver's class by name, private ones included.
    vm::Atom slot(const char* name);
    void setSlot(const char* name, vm::Atom value);
    // A new instance of the player class built from the receiver's getters, read in constructor
    // order; at most kMaxCloneArguments of them.
    static constexpr int32_t kMaxCloneArguments = 16;
    vm::VMObject* cloneAs(uint32_t classId, std::initializer_list<const char*> names);

private:
    vm::VMObject* self_;
    vm::MethodEnv* env_;
    vm::VMCore* core_;
};

} // namespace api
