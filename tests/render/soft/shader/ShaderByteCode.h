#pragma once

#include "render/soft/shader/ShaderInterpreter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace render::shadertest {

// A shader byte code of the tests' own, so that they can hand scripts programs to run: a little-endian
// container that names the program's parameters and input images and carries its instruction records.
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

    // The records with each parameter's components (raw bits; missing ones take the default) loaded
    // into its registers; values holds one list per parameter.
    std::vector<ShaderInstruction> program(const std::vector<std::vector<uint32_t>>& values) const;

    int32_t outputChannels = 4;
    std::vector<Parameter> parameters;
    std::vector<Input> inputs;
    std::vector<ShaderInstruction> records;
};

namespace bytecode {

constexpr uint8_t magic[4] = {'R', 'V', 'S', 'H'};
constexpr uint8_t version = 1;
constexpr std::size_t recordSize = sizeof(ShaderInstruction);

// Reads forward through the bytes; any read past the end fails the whole parse.
class Reader {
public:
    Reader(const uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    bool byte(uint8_t& out)
    {
        if (remaining() < 1)
            return false;
        out = bytes_[position_++];
        return true;
    }
    bool word(uint32_t& out)
    {
        if (remaining() < 4)
            return false;
        out = uint32_t(bytes_[position_]) | uint32_t(bytes_[position_ + 1]) << 8 | uint32_t(bytes_[position_ + 2]) << 16 |
              uint32_t(bytes_[position_ + 3]) << 24;
        position_ += 4;
        return true;
    }
    bool name(std::string& out)
    {
        uint8_t size = 0;
        if (!byte(size) || size == 0 || remaining() < size)
            return false;
        out.assign(reinterpret_cast<const char*>(bytes_ + position_), size);
        position_ += size;
        return true;
    }
    std::size_t remaining() const { return length_ - position_; }
    const uint8_t* here() const { return bytes_ + position_; }

private:
    const uint8_t* bytes_;
    std::size_t length_;
    std::size_t position_ = 0;
};

inline ShaderInstruction decodeRecord(const uint8_t* p)
{
    auto word = [p](int offset) {
        return uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16 | uint32_t(p[offset + 3]) << 24;
    };
    ShaderInstruction record;
    record.op = p[0];
    record.filter = p[1];
    record.mask = p[2];
    record.slot = p[3];
    record.r0 = int32_t(word(4));
    record.r1 = int32_t(word(8));
    record.r2 = int32_t(word(12));
    record.r3 = word(16);
    return record;
}

} // namespace bytecode

inline int32_t ShaderByteCode::componentCount(int32_t type)
{
    if (type < 0 || type >= typeCount)
        return 0;
    if (type >= 12)
        return (type - 10) * (type - 10);
    return type % 4 + 1;
}

inline ShaderByteCode::ValueKind ShaderByteCode::valueKind(int32_t type)
{
    if (type >= 4 && type < 8)
        return ValueKind::Int;
    if (type >= 8 && type < 12)
        return ValueKind::Bool;
    return ValueKind::Float;
}

inline std::shared_ptr<const ShaderByteCode> ShaderByteCode::parse(const uint8_t* bytes, std::size_t length)
{
    if (!bytes || length < sizeof bytecode::magic || std::memcmp(bytes, bytecode::magic, sizeof bytecode::magic) != 0)
        return nullptr;
    bytecode::Reader in(bytes + sizeof bytecode::magic, length - sizeof bytecode::magic);
    uint8_t format = 0, output = 0, parameterCount = 0, inputCount = 0;
    if (!in.byte(format) || format != bytecode::version || !in.byte(output) || output < 1 || output > 4 || !in.byte(parameterCount) ||
        !in.byte(inputCount) || inputCount > maxInputs)
        return nullptr;
    auto code = std::make_shared<ShaderByteCode>();
    code->outputChannels = output;
    for (int32_t i = 0; i < parameterCount; ++i) {
        Parameter parameter;
        uint8_t type = 0;
        uint32_t first = 0;
        if (!in.name(parameter.name) || !in.byte(type) || type >= typeCount || !in.word(first))
            return nullptr;
        parameter.type = type;
        parameter.firstRegister = int32_t(first);
        parameter.defaults.resize(std::size_t(componentCount(type)));
        for (uint32_t& value : parameter.defaults)
            if (!in.word(value))
                return nullptr;
        code->parameters.push_back(std::move(parameter));
    }
    for (int32_t i = 0; i < inputCount; ++i) {
        Input input;
        uint8_t channels = 0;
        if (!in.name(input.name) || !in.byte(channels) || channels < 1 || channels > 4)
            return nullptr;
        input.channels = channels;
        code->inputs.push_back(std::move(input));
    }
    if (in.remaining() % bytecode::recordSize != 0 || in.remaining() < 2 * bytecode::recordSize)
        return nullptr;
    const std::size_t count = in.remaining() / bytecode::recordSize;
    code->records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        code->records.push_back(bytecode::decodeRecord(in.here() + i * bytecode::recordSize));
    const ShaderInstruction& header = code->records.front();
    if (header.op != ShaderInterpreter::Header || std::size_t(header.r0) != count || header.r2 < 0 ||
        header.r2 > ShaderInterpreter::maxRegisters || code->records.back().op != ShaderInterpreter::AdvanceBatch)
        return nullptr;
    for (const Parameter& parameter : code->parameters)
        if (parameter.firstRegister < 0 ||
            int64_t(parameter.firstRegister) + int64_t(parameter.defaults.size()) > int64_t(header.r2))
            return nullptr;
    return code;
}

inline std::vector<ShaderInstruction> ShaderByteCode::program(const std::vector<std::vector<uint32_t>>& values) const
{
    std::vector<ShaderInstruction> loads;
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        const Parameter& parameter = parameters[p];
        for (std::size_t k = 0; k < parameter.defaults.size(); ++k) {
            ShaderInstruction load;
            load.op = ShaderInterpreter::LoadConstant;
            load.r0 = parameter.firstRegister + int32_t(k);
            load.r3 = p < values.size() && k < values[p].size() ? values[p][k] : parameter.defaults[k];
            loads.push_back(load);
        }
    }
    std::vector<ShaderInstruction> out;
    out.reserve(records.size() + loads.size());
    out.push_back(records.front());
    out.front().r0 = int32_t(records.size() + loads.size());
    out.insert(out.end(), loads.begin(), loads.end());
    out.insert(out.end(), records.begin() + 1, records.end());
    return out;
}

} // namespace render::shadertest
