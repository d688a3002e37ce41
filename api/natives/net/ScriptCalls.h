#pragma once

#include "vm/core/Atom.h"
#include "vm/core/HeldAtoms.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vm {
class AtomList;
class MethodEnv;
class String;
class VMObject;
}

namespace api {

class EventDispatcherObject;

// The calls compiled bodies of the networking classes make on script objects, as compiled
// script would make them: by public name, by class id, or on the receiver's own slots by name.
class ScriptCalls {
public:
    // A new instance of the player class with the arguments.
    static vm::VMObject* construct(vm::MethodEnv* env, uint32_t classId, std::initializer_list<vm::Atom> arguments);
    // The same for a native, which has no method environment: the class by its qualified name.
    static vm::VMObject* construct(vm::VMObject* anyObject, const char* qualifiedName, const vm::HeldAtoms& arguments);
    static vm::VMObject* construct(vm::VMObject* anyObject, const char* qualifiedName, std::initializer_list<vm::Atom> arguments);
    static vm::Atom callMethod(vm::MethodEnv* env, vm::VMObject* receiver, const char* name,
                               std::initializer_list<vm::Atom> arguments);
    static vm::Atom getProperty(vm::MethodEnv* env, vm::VMObject* object, const char* name);
    static void setProperty(vm::MethodEnv* env, vm::VMObject* object, const char* name, vm::Atom value);
    // A method of the object's class bound to it, as reading a method property makes one; private
    // methods included.
    static vm::VMObject* boundMethod(vm::VMObject* object, const char* name, vm::MethodEnv* env);
    // A slot of the object's class (private slots included), by name.
    static vm::Atom slot(vm::VMObject* object, const char* name);
    static void setSlot(vm::VMObject* object, const char* name, vm::Atom value);
    // The object of an atom, null for anything else (null and undefined included).
    static vm::VMObject* objectOf(vm::Atom value);
    static vm::Atom stringOrNull(vm::String* text);
    // Appends the elements of a script Array (none for anything else) to a list the collector
    // traces and counts, so they outlive whatever the call they go to does to the array.
    static void appendArrayValues(vm::VMObject* array, vm::AtomList& values);
    // The list's atoms in one run, valid until the list changes.
    static const vm::Atom* atomsOf(vm::AtomList& values);
    // Calls the function the receiver holds under the name, as the engine calls a client back:
    // what it throws becomes one "asyncError" 2095 on the object whose client it is. False when
    // the receiver holds no function of that name or the call threw. `result`, when given, gets
    // what the function returned.
    static bool callHandler(EventDispatcherObject* owner, vm::VMObject* receiver, const std::string& name, const vm::Atom* arguments,
                            int32_t count, vm::Atom* result = nullptr);
};

} // namespace api
