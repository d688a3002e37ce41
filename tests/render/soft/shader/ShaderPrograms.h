#pragma once

// Pixel-shader programs built record by record in the interpreter's binary format.

#include "render/soft/shader/ShaderInterpreter.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace render::shadertest {

using Op = ShaderInterpreter::Opcode;

// Builds a program: the header first, the batch advance last, registers 0..count-1.
struct Program {
    explicit Program(int32_t registers) : registers(registers) { records.push_back({Op::Header}); }
    Program& add(uint8_t op, int32_t r0, int32_t b = 0, int32_t a = 0, uint32_t r3 = 0)
    {
        ShaderInstruction record;
        record.op = op;
        record.r0 = r0;
        record.r1 = b;
        record.r2 = a;
        record.r3 = r3;
        records.push_back(record);
        return *this;
    }
    Program& constant(int32_t reg, float value) { return add(Op::LoadConstant, reg, 0, 0, std::bit_cast<uint32_t>(value)); }
    Program& integer(int32_t reg, int32_t value) { return add(Op::LoadConstant, reg, 0, 0, uint32_t(value)); }
    Program& io(uint8_t op, int32_t r0, uint8_t mask, uint8_t slot = 0, int32_t x = 0, int32_t y = 0, uint8_t filter = 0)
    {
        add(op, r0, x, y);
        records.back().mask = mask;
        records.back().slot = slot;
        records.back().filter = filter;
        return *this;
    }
    // The records with the batch advance appended and the header filled in.
    const std::vector<ShaderInstruction>& finish()
    {
        records.push_back({Op::AdvanceBatch});
        records[0].r0 = int32_t(records.size());
        records[0].r2 = registers;
        return records;
    }
    ShaderInterpreter* make(bool multi = false)
    {
        finish();
        return ShaderInterpreter::createSet(records.data(), int32_t(records.size()), nullptr, multi);
    }
    int32_t registers;
    std::vector<ShaderInstruction> records;
};

// Shader byte code: the parameters and inputs declared, then the records.
struct ByteCode {
    struct Parameter {
        std::string name;
        uint8_t type;
        int32_t firstRegister;
        std::vector<uint32_t> defaults;
    };
    struct Input {
        std::string name;
        uint8_t channels;
    };
    uint8_t outputChannels = 4;
    std::vector<Parameter> parameters;
    std::vector<Input> inputs;

    std::vector<uint8_t> bytes(const std::vector<ShaderInstruction>& records) const
    {
        std::vector<uint8_t> out {'R', 'V', 'S', 'H', 1, outputChannels, uint8_t(parameters.size()), uint8_t(inputs.size())};
        auto word = [&out](uint32_t value) {
            for (int shift = 0; shift < 32; shift += 8)
                out.push_back(uint8_t(value >> shift));
        };
        auto name = [&out](const std::string& text) {
            out.push_back(uint8_t(text.size()));
            out.insert(out.end(), text.begin(), text.end());
        };
        for (const Parameter& parameter : parameters) {
            name(parameter.name);
            out.push_back(parameter.type);
            word(uint32_t(parameter.firstRegister));
            for (uint32_t value : parameter.defaults)
                word(value);
        }
        for (const Input& input : inputs) {
            name(input.name);
            out.push_back(input.channels);
        }
        for (const ShaderInstruction& record : records) {
            out.insert(out.end(), {record.op, record.filter, record.mask, record.slot});
            word(uint32_t(record.r0));
            word(uint32_t(record.r1));
            word(uint32_t(record.r2));
            word(record.r3);
        }
        return out;
    }
};

struct SetOwner {
    explicit SetOwner(ShaderInterpreter* set) : set(set) {}
    ~SetOwner() { ShaderInterpreter::destroySet(set); }
    ShaderInterpreter* operator->() const { return set; }
    ShaderInterpreter* set;
};

} // namespace render::shadertest
