#pragma once

#include "render/soft/shader/ShaderInterpreter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace render {

// The shader byte code scripts hand to a Shader: a little-endian container that names the program's
// parameters and input images and carries its instruction records.
//
//   "RVSH", u8 version 1, u8 output channels (1..4), u8 parameter count, u8 input count
//   parameter: u8 name length, name (UTF-8), u8 type (ShaderParameterType order, 0..14),
//              i32 first register, one 32-bit default per component (float bits or integer)
//   input:     u8 name length, name, u8 channels (1..4); input i is interpreter slot i + 1
//   the rest:  the instruction records, the header first, the batch advance last
//
// A parameter's components occupy consecutive registers; running the program first loads its values
// there, so the records never hold them.
class ShaderByteCode {
public:
    enum class ValueKind : uint8_t { Float, Int, Bool };
    static constexpr int32_t typeCount = 15;
    static constexpr int32_t maxInputs = ShaderInterpreter::slots - 1;

    struct Parameter {
        std::string name;
        int32_t type = 0;
        int32_t firstRegister = 0;
        // Raw 32-bit components.
        std::vector<uint32_t> defaults;
    };
    struct Input {
        std::string name;
        int32_t channels = 4;
    };

    // Null for bytes that do not hold a well-formed program of this container.
    static std::shared_ptr<const ShaderByteCode> parse(const uint8_t* bytes, std::size_t length);

    static int32_t componentCount(int32_t type);
    static ValueKind valueKind(int32_t type);
    // The ShaderParameterType word of a type.
    static const char* typeName(int32_t type);

    // The records with each parameter's components (raw bits; missing ones take the default) loaded
    // into its registers; values holds one list per parameter.
    std::vector<ShaderInstruction> program(const std::vector<std::vector<uint32_t>>& values) const;

    int32_t outputChannels = 4;
    std::vector<Parameter> parameters;
    std::vector<Input> inputs;
    std::vector<ShaderInstruction> records;
};

} // namespace render
