#pragma once

#include <string>

namespace vm {
class String;
class VMCore;
}

namespace api {

// The string conversions the text natives share.
struct ScriptText {
    static std::u16string unitsOf(vm::String* text);
    // The text equals the constant exactly (case included).
    static bool equals(vm::VMCore* core, vm::String* text, const char* constant);
};

} // namespace api
