#pragma once

#include <cstdint>
#include <string>

namespace vm {
class String;
class Toplevel;
}

namespace api {

// The word sets of the text engine's enumerated properties and the codes the natives store for
// them. Words compare exactly, case included.
class TextEngineWords {
public:
    enum Set : uint8_t {
        alignmentBaseline, // all seven baselines
        dominantBaseline,  // all but "useDominantBaseline"
        formatRotation,    // the four rotations and "auto"
        elementRotation,   // the four rotations
        kerning,
        typographicCase,
        breakOpportunity,
        digitCase,
        digitWidth,
        ligatureLevel,
        lineJustification,
        justificationStyle,
        fontWeight,
        fontPosture,
        fontLookup,
        renderingMode,
        cffHinting,
        tabAlignment,
    };

    // The code of the word: TypeError 2007 for null, ArgumentError 2008 outside the set, both naming
    // the property.
    static uint32_t code(vm::Toplevel* toplevel, vm::String* word, Set set, const char* property);
    // The code of the word, or -1 when it is not in the set.
    static int32_t find(vm::Toplevel* toplevel, vm::String* word, Set set);
    // The word of a code, null for a code outside the set.
    static vm::String* word(vm::Toplevel* toplevel, Set set, uint32_t code);
    // The word as the engine's C-string names compare it: a unit outside ASCII becomes '?', which
    // no name holds.
    static std::string asciiName(vm::String* word);
};

} // namespace api
