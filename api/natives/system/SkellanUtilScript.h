#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>

namespace vm {
class String;
class VMObject;
}

namespace api {

// The natives of the top-level functions trace and watson and of skellan.utils. Each receives the
// global object of its package script, whose toplevel is the caller's.
class SkellanUtilScript {
public:
    static bool watson(vm::VMObject* global, int32_t id);
    // The arguments' texts, one blank between them, and a line feed to the core's console.
    static void trace(vm::VMObject* global, vm::Atom* values, int32_t count);
    static vm::String* escapeMultiByte(vm::VMObject* global, vm::String* value);
    static vm::String* unescapeMultiByte(vm::VMObject* global, vm::String* value);
    // Milliseconds since the caller's toplevel was made, on the monotonic clock.
    static int32_t getTimer(vm::VMObject* global);
    static vm::Atom getDefinitionByName(vm::VMObject* global, vm::String* name);
    static vm::String* getAliasName(vm::VMObject* global, vm::Atom value);

    // The byte forms: letters and digits stay, every other byte becomes "%XX".
    static std::string escapeBytes(const std::string& bytes);
    // "%XX" runs become bytes; a malformed escape is dropped with the characters it took, and one
    // at the very end ends the text.
    static std::string unescapeBytes(const std::string& text);
};

} // namespace api
