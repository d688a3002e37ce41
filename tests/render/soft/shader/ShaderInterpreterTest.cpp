#include "render/soft/shader/ShaderInterpreter.h"

#include "ShaderPrograms.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace render {
namespace {

using Op = ShaderInterpreter::Opcode;
using shadertest::Program;
using shadertest::SetOwner;

// Four-channel 8-bit pixels, blue, green, red, alpha in memory.
int32_t byteFormat(int32_t stride)
{
    return stride << 8 | 0x40;
}

TEST(ShaderInterpreterTest, ArithmeticEdgesHaveDefinedResults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Program program(20);
    program.integer(0, std::numeric_limits<int32_t>::min()).integer(1, -1).integer(2, 5).integer(3, 0);
    program.constant(4, -0.0f).constant(5, nan).constant(6, 2.0f).constant(7, 3e10f);
    program.add(51, 10, 1, 0)   // INT_MIN / -1
        .add(51, 11, 3, 2)      // 5 / 0
        .add(19, 12, 4)         // sign(-0)
        .add(19, 13, 5)         // sign(NaN)
        .add(Op::FloatToInt, 14, 5)
        .add(Op::FloatToInt, 15, 7)
        .add(5, 16, 5, 6)       // min(2, NaN)
        .add(6, 17, 6, 5)       // max(NaN, 2)
        .add(9, 18, 5, 6)       // step(2, NaN)
        .add(8, 19, 5, 6);      // pow(2, NaN)
    SetOwner set(program.make());
    ASSERT_TRUE(set->hasProgram());
    set->run(1, 1, 1);
    EXPECT_EQ(int32_t(set->laneBits(10, 0)), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(set->laneBits(11, 0), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(set->laneFloat(12, 0)), 0u) << "+0.0";
    EXPECT_EQ(set->laneFloat(13, 0), 0.0f);
    EXPECT_EQ(set->laneBits(14, 0), 0u) << "NaN converts to 0";
    EXPECT_GT(int32_t(set->laneBits(15, 0)), 2147483000) << "held at the largest integers";
    EXPECT_TRUE(std::isnan(set->laneFloat(16, 0))) << "min gives B";
    EXPECT_EQ(set->laneFloat(17, 0), 2.0f) << "max gives B";
    EXPECT_EQ(set->laneFloat(18, 0), 1.0f);
    EXPECT_TRUE(std::isnan(set->laneFloat(19, 0)));
}

TEST(ShaderInterpreterTest, OutputClampsAlphaAndColourAndFillsMissingAlpha)
{
    uint8_t row[12] = {};
    Program program(8);
    program.constant(0, 0.8f).constant(1, -1.0f).constant(2, 0.25f).constant(3, 0.5f);
    program.constant(4, 1.0f).constant(5, 0.0f).constant(6, 0.0f).constant(7, 1.7f);
    program.io(Op::Output, 0, 0xF).io(Op::Output, 4, 0xF).io(Op::Output, 4, 0x8);
    SetOwner set(program.make());
    set->descriptors[0] = ShaderImageDescriptor{3, 1, byteFormat(12), row};
    // One pixel wide: the three outputs write three consecutive pixels.
    set->run(1, 1, 1);
    // Blue, green, red, alpha: red 0.8 clamped to alpha 0.5 stores 128; green -1 stores 0.
    EXPECT_EQ(row[0], 64);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 128);
    EXPECT_EQ(row[3], 128);
    EXPECT_EQ(row[7], 255) << "alpha 1.7";
    EXPECT_EQ(row[6], 255);
    EXPECT_EQ(row[11], 255) << "alpha left out of the mask";
    EXPECT_EQ(set->laneFloat(7, 0), 1.0f);
}

TEST(ShaderInterpreterTest, AConditionalRunsOncePerLaneThenAllLanesGoOn)
{
    Program program(8);
    program.constant(1, 2.0f).constant(2, 1.0f).constant(3, 10.0f);
    program.io(Op::LoadX, 0, 0, 1)
        .add(31, 4, 1, 0)                  // x < 2
        .add(Op::If, 4, 2)                 // capacity 2
        .add(1, 5, 2, 5)                   // r5 += 1
        .add(Op::Else, 0)
        .add(1, 5, 3, 5)                   // r5 += 10
        .add(Op::EndIf, 0)
        .add(1, 6, 2, 6);                  // r6 += 1, all lanes
    SetOwner set(program.make());
    uint8_t pixels[16] = {};
    set->descriptors[0] = ShaderImageDescriptor{4, 1, byteFormat(16), pixels};
    set->descriptors[1] = ShaderImageDescriptor{4, 1, byteFormat(16), pixels};
    for (int32_t lane = 0; lane < 4; ++lane)
        set->inputs[1].x[lane] = float(lane);
    set->run(4, 1, 4);
    const float expected[4] = {1, 1, 10, 10};
    for (int32_t lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(set->laneFloat(5, lane), expected[lane]) << lane;
        EXPECT_EQ(set->laneFloat(6, lane), 1.0f) << lane;
    }
}

TEST(ShaderInterpreterTest, SetsAndInstances)
{
    Program program(1);
    SetOwner set(program.make(true));
    set->inputs[3].dx = 2;
    ShaderInterpreter* worker = ShaderInterpreter::instanceFor(set.set, 15);
    ASSERT_NE(worker, nullptr);
    EXPECT_NE(worker, set.set);
    EXPECT_EQ(worker->inputs[3].dx, 2.0f);
    EXPECT_EQ(ShaderInterpreter::instanceFor(set.set, 0), set.set);
    EXPECT_EQ(ShaderInterpreter::instanceFor(set.set, 16), nullptr);

    SetOwner single(program.make(false));
    EXPECT_EQ(ShaderInterpreter::instanceFor(single.set, 1), nullptr);

    // No header, or a register outside the file: no program. Sizes beyond the limits: no set.
    ShaderInstruction bare[2] = {{Op::AdvanceBatch}, {Op::AdvanceBatch}};
    SetOwner headless(ShaderInterpreter::createSet(bare, 2, nullptr, false));
    EXPECT_FALSE(headless->hasProgram());
    Program outside(2);
    outside.add(1, 0, 1, 7);
    SetOwner stray(outside.make());
    EXPECT_FALSE(stray->hasProgram());
    ShaderInstruction huge[1] = {{Op::Header}};
    huge[0].r0 = 1;
    huge[0].r2 = ShaderInterpreter::maxRegisters + 1;
    EXPECT_EQ(ShaderInterpreter::createSet(huge, 1, nullptr, true), nullptr);
    huge[0].r0 = ShaderInterpreter::maxRecords + 1;
    huge[0].r2 = 1;
    EXPECT_EQ(ShaderInterpreter::createSet(huge, 1, nullptr, false), nullptr);
}

// Red = x / 8, alpha 1, for the pixels of a row: a 7-pixel row runs as 4 lanes, then 3.
TEST(ShaderInterpreterTest, ASevenPixelRowRunsFourThenThreeLanes)
{
    Program program(8);
    program.constant(1, 8.0f).constant(5, 1.0f).constant(6, 0.0f);
    program.io(Op::LoadX, 0, 0, 0).add(4, 4, 1, 0).add(Op::Move, 2, 6).add(Op::Move, 3, 6).add(Op::Move, 7, 5);
    program.io(Op::Output, 4, 0x9);
    uint8_t row[32] = {};
    std::memset(row + 28, 0xEE, 4);
    SetOwner set(program.make());
    set->descriptors[0] = ShaderImageDescriptor{7, 1, byteFormat(32), row};
    set->inputs[0].dx = 1;
    for (int32_t lane = 0; lane < 4; ++lane)
        set->inputs[0].x[lane] = float(lane) + 0.5f;
    set->run(4, 1, 4);
    set->descriptors[0].data = row + 16;
    for (int32_t lane = 0; lane < 3; ++lane)
        set->inputs[0].x[lane] = float(lane) + 4.5f;
    set->run(3, 1, 3);
    for (int32_t x = 0; x < 7; ++x) {
        EXPECT_EQ(row[x * 4 + 2], uint8_t(std::lrint((x + 0.5) / 8 * 255))) << x;
        EXPECT_EQ(row[x * 4 + 3], 255) << x;
    }
    EXPECT_EQ(row[28], 0xEE) << "nothing past the row";
}

TEST(ShaderInterpreterTest, SamplingClampsToTheImageAndAbandonsMissingSlots)
{
    // A 3 x 1 input: blue, green, red, alpha per pixel.
    uint8_t input[12] = {0, 0, 10, 255, 0, 0, 20, 255, 0, 0, 30, 255};
    uint16_t words[8] = {};
    uint8_t out[4] = {};
    Program program(16);
    program.constant(0, -3.7f).constant(1, 0.0f).constant(2, 50.0f).constant(12, 7.0f);
    program.io(Op::Sample, 4, 0xF, 1, 0, 1).io(Op::Sample, 8, 0x8, 1, 2, 1);
    program.io(Op::Sample, 12, 0x8, 2, 0, 1, 1);
    SetOwner set(program.make());
    ASSERT_TRUE(set->hasProgram());
    set->descriptors[0] = ShaderImageDescriptor{1, 1, byteFormat(4), out};
    set->descriptors[1] = ShaderImageDescriptor{3, 1, byteFormat(12), input};
    set->descriptors[2] = ShaderImageDescriptor{2, 1, 16 << 8 | 0x41, reinterpret_cast<uint8_t*>(words)};
    set->run(1, 1, 1);
    EXPECT_FLOAT_EQ(set->laneFloat(4, 0), 10.0f / 255) << "x -3.7 reads column 0";
    EXPECT_FLOAT_EQ(set->laneFloat(7, 0), 1.0f);
    EXPECT_FLOAT_EQ(set->laneFloat(8, 0), 30.0f / 255) << "beyond the width reads the last column";
    EXPECT_EQ(set->laneFloat(12, 0), 7.0f) << "bilinear 16-bit samples write nothing";

    // A slot without data abandons the row: the output never steps.
    Program missing(8);
    missing.io(Op::Sample, 0, 0xF, 5, 4, 4).io(Op::Output, 0, 0xF);
    SetOwner abandoned(missing.make());
    int32_t rows = 0;
    abandoned->progress = &rows;
    abandoned->descriptors[0] = ShaderImageDescriptor{1, 1, byteFormat(4), out};
    out[3] = 9;
    abandoned->run(1, 2, 1);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(out[3], 9);
}

TEST(ShaderInterpreterTest, BilinearSamplesMixTheFourNeighboursUpToTheEdges)
{
    // 2 x 2 bytes (blue, green, red, alpha): black, red 200, green 100, blue 40 at alpha 128.
    uint8_t input[16] = {0, 0, 0, 255, 0, 0, 200, 255, 0, 100, 0, 255, 40, 0, 0, 128};
    // 2 x 1 floats of two channels.
    float floats[4] = {1, 2, 3, 6};
    uint8_t out[4] = {};
    Program program(24);
    // Sample points are the registers less half a pixel.
    program.constant(0, 0.75f).constant(1, 1.0f).constant(2, 5.5f).constant(3, -0.5f);
    program.io(Op::Sample, 4, 0xF, 1, 0, 1, 1)      // (0.25, 0.5): a quarter right, half down
        .io(Op::Sample, 8, 0xF, 1, 2, 3, 1)         // beyond the right edge, above the top
        .io(Op::Sample, 12, 0x5, 2, 1, 3, 1)        // floats between the two pixels, into components 1 and 3
        .io(Op::Sample, 16, 0x5, 2, 0, 3);          // nearest float pixel 0
    SetOwner set(program.make());
    set->descriptors[0] = ShaderImageDescriptor{1, 1, byteFormat(4), out};
    set->descriptors[1] = ShaderImageDescriptor{2, 2, byteFormat(8), input};
    set->descriptors[2] = ShaderImageDescriptor{2, 1, 16 << 8 | 0x22, reinterpret_cast<uint8_t*>(floats)};
    set->run(1, 1, 1);
    // Red and blue, then green and alpha, mixed two to a word in eighths of a pixel.
    const float mixed[4] = {25, 37, 5, 239};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(set->laneFloat(4 + k, 0), mixed[k] / 255) << k;
    const float edge[4] = {200, 0, 0, 255};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(set->laneFloat(8 + k, 0), edge[k] / 255) << k;
    EXPECT_EQ(set->laneFloat(13, 0), 2.0f);
    EXPECT_EQ(set->laneFloat(15, 0), 4.0f);
    EXPECT_EQ(set->laneFloat(17, 0), 1.0f);
    EXPECT_EQ(set->laneFloat(19, 0), 2.0f);
}

TEST(ShaderInterpreterTest, SequentialInputsStepByBatchAndRowAndCancelStopsBetweenRows)
{
    // Rows of 5 pixels with one pixel of padding: the program copies input 1 to the output.
    constexpr int32_t stride = 24;
    uint8_t input[2 * stride];
    for (int32_t i = 0; i < 2 * stride; ++i)
        input[i] = uint8_t(i * 5 + 1);
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t x = 0; x < 5; ++x)
            input[row * stride + x * 4 + 3] = 255;
    uint8_t out[2 * stride];
    Program program(4);
    program.io(Op::Sample, 0, 0xF, 1).io(Op::Output, 0, 0xF);
    SetOwner set(program.make());
    auto describe = [&] {
        std::memset(out, 0xEE, sizeof out);
        set->descriptors[0] = ShaderImageDescriptor{5, 2, byteFormat(stride), out};
        set->descriptors[1] = ShaderImageDescriptor{5, 2, byteFormat(stride), input};
        set->inputs[1].flags = ShaderInputState::Sequential;
    };
    describe();
    set->run(4, 2, 4);
    set->descriptors[0].data = out + 16;
    set->descriptors[1].data = input + 16;
    set->run(1, 2, 1);
    for (int32_t row = 0; row < 2; ++row) {
        for (int32_t i = 0; i < 20; ++i)
            ASSERT_EQ(out[row * stride + i], input[row * stride + i]) << row << " " << i;
        EXPECT_EQ(out[row * stride + 20], 0xEE) << "the padding is not written";
    }

    // A width of 0 runs no batch, but every row still steps the slots.
    describe();
    set->run(0, 2, 4);
    EXPECT_EQ(set->inputs[1].readPtr, input + 2 * stride);
    EXPECT_EQ(out[0], 0xEE);

    // A cancel byte ends the run before the next row; the rows already made stay.
    const uint8_t cancelled = 1;
    int32_t rows = 0;
    describe();
    set->progress = &rows;
    set->cancel = &cancelled;
    set->run(4, 2, 4);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(out[0], 0xEE);
}

} // namespace
} // namespace render
