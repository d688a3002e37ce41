#include "stage3d/shader/NativeShaderEstimator.h"
#include "stage3d/shader/ProgramInfo.h"
#include "tests/stage3d/shader/QgalAssembler.h"
#include "tests/stage3d/shader/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace stage3d::shader {
namespace {

using testing::fragment;
using testing::repeated;
using testing::RecordingErrorContext;
using testing::vertex;

struct Estimate
{
    bool built;
    NativeShaderStatistics statistics;
    std::string message;
};

Estimate estimated(const std::vector<uint8_t>& code, bool constrained)
{
    ProgramInfo info;
    parseProgramInfo(code.data(), code.size(), info);
    NativeShaderEstimator estimator(constrained);
    const uint32_t type = code[6];
    Estimate result{estimator.estimate(type, code.data(), code.size(), info), estimator.statistics(), ""};
    RecordingErrorContext context;
    ShaderErrorReporter reporter(&context, true);
    if (result.built) {
        const bool within = checkNativeLimits(result.statistics, reporter, type == 0);
        reporter.raise();
        EXPECT_EQ(within, context.id == 0);
    }
    result.message = context.message();
    return result;
}

TEST(NativeShaderEstimatorTest, InstructionSlotLimits)
{
    const std::vector<uint8_t> program = fragment(repeated("mov ft0, v0", 96) + "mov oc, ft0");
    const Estimate constrained = estimated(program, true);
    ASSERT_TRUE(constrained.built);
    EXPECT_EQ(constrained.statistics.instructionSlots, 97);
    EXPECT_EQ(constrained.message,
              "Error #3715: Too many instructions used in native shader. Detected 97 but can only support 96 for fragment program.");
    EXPECT_EQ(estimated(program, false).message, "ok");
}

TEST(NativeShaderEstimatorTest, SineCostsThirteenSlotsAndDefinesTheLiterals)
{
    const Estimate plain = estimated(fragment("mov ft0, v0\nmov oc, ft0"), true);
    const Estimate sine = estimated(fragment("mov ft0, v0\nsin ft0.x, v0\nmov oc, ft0"), true);
    ASSERT_TRUE(plain.built && sine.built);
    EXPECT_EQ(sine.statistics.instructionSlots - plain.statistics.instructionSlots, 13);
    // The four literal rows follow the 28 fragment constants: 28-31, the highest not counted.
    EXPECT_EQ(sine.statistics.constants, 3);
    EXPECT_EQ(plain.statistics.constants, 0);
}

TEST(NativeShaderEstimatorTest, DependentTextureReads)
{
    const std::string start = "mov ft0, v0\n";
    const std::string reads3 = start + "tex ft1, ft0, fs0\ntex ft2, ft0, fs0\ntex ft3, ft0, fs0\nmov oc, ft1";
    const std::string reads4 = start + "tex ft1, ft0, fs0\ntex ft2, ft0, fs0\ntex ft3, ft0, fs0\ntex ft4, ft0, fs0\nmov oc, ft1";
    const Estimate three = estimated(fragment(reads3), true);
    EXPECT_EQ(three.statistics.dependentReads, 3);
    EXPECT_EQ(three.message, "ok");
    EXPECT_EQ(estimated(fragment(reads4), true).message,
              "Error #3721: Too many indirect texture reads in native shader. Detected 4 but can only support 3 for fragment program.");
    EXPECT_EQ(estimated(fragment(reads4), false).message, "ok");
    // Interpolated coordinates are not dependent reads.
    EXPECT_EQ(estimated(fragment("tex ft1, v0, fs0\ntex ft2, v0, fs0\ntex ft3, v0, fs0\ntex ft4, v0, fs0\nmov oc, ft1"), true)
                  .statistics.dependentReads,
              0);
}

TEST(NativeShaderEstimatorTest, VertexRegisters)
{
    // Temporaries 0-6 on baselineConstrained, an "m44" into the output lowered through internal
    // temporary 0 (register 7), and the position register 11, which as the highest is not counted.
    std::string text;
    for (int t = 0; t < 7; ++t)
        text += "mov vt" + std::to_string(t) + ", va0\n";
    text += "m44 op.xyz, vt6, vc0\nmov op.w, vt5";
    const Estimate e = estimated(vertex(text), true);
    ASSERT_TRUE(e.built);
    EXPECT_EQ(e.statistics.temporaries, 8);
    // Constants 0-3 below the position fix-up constant 254.
    EXPECT_EQ(e.statistics.constants, 4);
    EXPECT_EQ(e.message, "ok");

    const Estimate many = estimated(vertex(repeated("add vt0, va0, vc1", 256) + "mov op, vt0"), true);
    EXPECT_EQ(many.message.substr(0, 11), "Error #3715") << many.message;
    EXPECT_NE(many.message.find("for vertex program."), std::string::npos);
}

} // namespace
} // namespace stage3d::shader
