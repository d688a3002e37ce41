#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stage3d::shader {

class ShaderErrorReporter;
struct ProgramInfo;

// Counts of the register-based native code of a program and the limits of its shader model.
struct NativeShaderStatistics
{
    int32_t instructionSlots = 0;
    int32_t aluSlots = 0;
    int32_t textureSlots = 0;
    int32_t constants = 0;
    int32_t inputs = 0;
    int32_t temporaries = 0;
    int32_t dependentReads = 0;

    int32_t maxInstructionSlots = 0;
    int32_t maxAluSlots = 0;
    int32_t maxTextureSlots = 0;
    int32_t maxConstants = 0;
    int32_t maxInputs = 0;
    int32_t maxTemporaries = 0;
    int32_t maxDependentReads = 0;
};

// The words of the native code: an instruction word (opcode, comparison, parameter count,
// predicate flag) followed by its parameter words.
using NativeCodeBuffer = std::vector<uint32_t>;

// Compiles a program of the baseline profiles into the native shader code of shader model 2.0
// (constrained) or 2.x only to count its slots and registers; the code is thrown away.
class NativeShaderEstimator
{
public:
    explicit NativeShaderEstimator(bool constrained) : constrained_(constrained) {}

    // False when the code cannot be built (the normaliser failed, or an opcode has no native
    // form): the program is then not checked. A rewritten program's parse replaces `info`.
    bool estimate(uint32_t programType, const uint8_t* code, size_t length, ProgramInfo& info);
    const NativeShaderStatistics& statistics() const { return statistics_; }

    static constexpr uint64_t kFragmentFlags = 0x1B31DD321Bull;
    static constexpr uint64_t kVertexFlags = 0x7B34370ull;

private:
    bool constrained_;
    NativeShaderStatistics statistics_;
};

void countNativeResources(const NativeCodeBuffer& code, NativeShaderStatistics& statistics);
// True when every count is within its limit; otherwise the first exceeded limit is recorded.
bool checkNativeLimits(const NativeShaderStatistics& statistics, ShaderErrorReporter& reporter, bool vertex);

// The estimates of a linked pair, index 0 the vertex program and 1 the fragment one.
struct PairEstimate
{
    NativeShaderStatistics statistics[2];
    bool built[2] = {false, false};
};
// Estimates the vertex program, then the fragment one unless the vertex estimate could not be
// built; with `check`, a built estimate over its limits stops there and answers false, the limit
// recorded. A program that cannot be estimated is not checked.
bool estimatePair(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength, const ProgramInfo& vertexInfo,
                  const ProgramInfo& fragmentInfo, bool constrained, bool check, ShaderErrorReporter& reporter, PairEstimate& out);

} // namespace stage3d::shader
