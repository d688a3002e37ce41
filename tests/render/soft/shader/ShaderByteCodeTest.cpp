#include "tests/render/soft/shader/ShaderByteCode.h"
#include "tests/render/soft/shader/ShaderPrograms.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

namespace render {
namespace {

using Op = ShaderInterpreter::Opcode;
using shadertest::ByteCode;
using shadertest::Program;
using shadertest::SetOwner;
using shadertest::ShaderByteCode;

uint32_t bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// A float4 "color" in registers 0..3 written as the output, an int "count" in register 4 and one input.
ByteCode colourCode()
{
    ByteCode code;
    code.parameters = {{"color", 3, 0, {bits(0.25f), bits(0.5f), bits(0.75f), bits(1.0f)}}, {"count", 4, 4, {7}}};
    code.inputs = {{"src", 3}};
    return code;
}

std::vector<ShaderInstruction> colourRecords()
{
    Program program(5);
    program.io(Op::Output, 0, 15);
    return program.finish();
}

TEST(ShaderByteCodeTest, DeclarationsAreReadAndParameterValuesLoadIntoTheirRegisters)
{
    const std::vector<uint8_t> bytes = colourCode().bytes(colourRecords());
    std::shared_ptr<const ShaderByteCode> code = ShaderByteCode::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->outputChannels, 4);
    ASSERT_EQ(code->parameters.size(), 2u);
    EXPECT_EQ(code->parameters[0].name, "color");
    EXPECT_EQ(code->parameters[0].type, 3);
    EXPECT_EQ(code->parameters[1].type, 4);
    EXPECT_EQ(code->parameters[1].defaults, (std::vector<uint32_t> {7}));
    ASSERT_EQ(code->inputs.size(), 1u);
    EXPECT_EQ(code->inputs[0].name, "src");
    EXPECT_EQ(code->inputs[0].channels, 3);

    // Red given, green given, blue and alpha left to their defaults; "count" keeps its default.
    const std::vector<ShaderInstruction> program = code->program({{bits(1.0f), bits(0.0f)}});
    ASSERT_EQ(program.size(), colourRecords().size() + 5);
    EXPECT_EQ(program[0].r0, int32_t(program.size()));
    uint8_t pixel[4] = {};
    ShaderImageDescriptor output[ShaderInterpreter::slots] = {};
    output[0] = {1, 1, 4 << 8 | 0x40, pixel};
    SetOwner set(ShaderInterpreter::createSet(program.data(), int32_t(program.size()), output, false));
    set->run(1, 1, 1);
    EXPECT_EQ(set->laneBits(4, 0), 7u);
    // Blue, green, red, alpha: red 1 is held at alpha 1, blue 0.75.
    EXPECT_EQ(pixel[0], 191);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[3], 255);
}

TEST(ShaderByteCodeTest, MalformedCodeHoldsNoProgram)
{
    const std::vector<ShaderInstruction> records = colourRecords();
    using Declarations = std::function<void(ByteCode&, std::vector<ShaderInstruction>&)>;
    using Bytes = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Declarations declare;
        Bytes cut;
    };
    const Case cases[] = {
        {"another magic", nullptr, [](std::vector<uint8_t>& bytes) { bytes[0] = 'X'; }},
        {"version 2", nullptr, [](std::vector<uint8_t>& bytes) { bytes[4] = 2; }},
        {"no output channel", [](ByteCode& code, auto&) { code.outputChannels = 0; }, nullptr},
        {"five output channels", [](ByteCode& code, auto&) { code.outputChannels = 5; }, nullptr},
        {"type 15", [](ByteCode& code, auto&) { code.parameters[1].type = 15; }, nullptr},
        {"an empty name", [](ByteCode& code, auto&) { code.inputs[0].name.clear(); }, nullptr},
        {"input of no channel", [](ByteCode& code, auto&) { code.inputs[0].channels = 0; }, nullptr},
        {"sixteen inputs", [](ByteCode& code, auto&) { code.inputs.resize(16, {"more", 4}); }, nullptr},
        {"a register past the count", [](ByteCode& code, auto&) { code.parameters[1].firstRegister = 5; }, nullptr},
        {"a negative register", [](ByteCode& code, auto&) { code.parameters[0].firstRegister = -1; }, nullptr},
        {"a header count off by one", [](ByteCode&, auto& program) { program[0].r0 += 1; }, nullptr},
        {"no batch advance at the end", [](ByteCode&, auto& program) { program.pop_back(), program[0].r0 -= 1; }, nullptr},
        {"no header", [](ByteCode&, auto& program) { program[0].op = Op::Move; }, nullptr},
        {"a cut record", nullptr, [](std::vector<uint8_t>& bytes) { bytes.pop_back(); }},
        {"a cut default", nullptr, [](std::vector<uint8_t>& bytes) { bytes.resize(20); }},
    };
    for (const Case& c : cases) {
        ByteCode code = colourCode();
        std::vector<ShaderInstruction> program = records;
        if (c.declare)
            c.declare(code, program);
        std::vector<uint8_t> bytes = code.bytes(program);
        if (c.cut)
            c.cut(bytes);
        EXPECT_FALSE(ShaderByteCode::parse(bytes.data(), bytes.size())) << c.what;
    }
    EXPECT_FALSE(ShaderByteCode::parse(nullptr, 0));
}

} // namespace
} // namespace render
