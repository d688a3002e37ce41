#pragma once

#include <cstdint>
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
    // "bold" 1, "italic" 2, "boldItalic" 3, anything else (null too) 0.
    static int32_t fontStyleOf(vm::VMCore* core, vm::String* style);
};

} // namespace api
