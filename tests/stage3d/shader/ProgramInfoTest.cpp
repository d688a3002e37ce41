#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ShaderBytecode.h"
#include "tests/stage3d/shader/QgalAssembler.h"
#include "tests/stage3d/shader/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace stage3d::shader {
namespace {

using testing::fragment;
using testing::RecordingErrorContext;
using testing::vertex;

ProgramInfo parsed(const std::vector<uint8_t>& code)
{
    ProgramInfo info;
    parseProgramInfo(code.data(), code.size(), info);
    return info;
}

std::string linked(const std::string& vertexText, const std::string& fragmentText)
{
    RecordingErrorContext context;
    ShaderErrorReporter reporter(&context, true);
    const ProgramInfo v = parsed(vertex(vertexText));
    const ProgramInfo f = parsed(fragment(fragmentText));
    const bool ok = checkLinkage(f, v, reporter);
    reporter.raise();
    EXPECT_EQ(ok, context.id == 0);
    return context.message();
}

TEST(ProgramInfoTest, LinkageChecks)
{
    const struct {
        const char* vertex;
        const char* fragment;
        std::string expected;
    } cases[] = {
        {"mov op, va0\nmov v0, va0", "mov oc, v0", "ok"},
        {"mov op, va0\nmov v0.xyz, va0", "mov oc, v0.xxxx",
         "Error #3633: QGAL linkage: Varying 0 is only partially written to. Must write all four components."},
        {"mov op, va0\nmov v0, va0", "add oc, v0, v1",
         "Error #3632: QGAL linkage: Varying 1 is read in the fragment shader but not written to by the vertex shader."},
        {"mov op, va0\nmov v0, va0", "mov oc, v0\nmov oc2, v0", "Error #3775: QGAL validation failed: Non-consecutive slots are not allowed."},
        {"mov op, va0\nmov v0, va0", "mov oc, v0\nmov oc1.xyz, v0", "Error #3634: QGAL linkage: Fragment output needs to write to all components."},
        {"mov op.xyz, va0", "mov oc, fc0", "Error #3635: QGAL linkage: Vertex output needs to write to all components."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linked(c.vertex, c.fragment), c.expected) << c.vertex << " / " << c.fragment;

    RecordingErrorContext context;
    ShaderErrorReporter reporter(&context, true);
    const ProgramInfo v = parsed(vertex("mov op, va0"));
    EXPECT_FALSE(checkLinkage(v, v, reporter));
    reporter.raise();
    EXPECT_EQ(context.id, 3630);
    ShaderErrorReporter second(&context, true);
    EXPECT_FALSE(checkLinkage(parsed(fragment("mov oc, fc0", 2)), v, second));
    second.raise();
    EXPECT_EQ(context.id, 3757);
}

TEST(ProgramInfoTest, ConstantRangesAndMarks)
{
    std::string text = "add vt0, va0, vc0\nadd vt0, vt0, vc1\nadd vt0, vt0, vc2\nadd vt0, vt0, vc3\n";
    for (int c = 10; c <= 90; c += 10)
        text += "add vt0, vt0, vc" + std::to_string(c) + "\n";
    text += "mov op, vt0";
    const ProgramInfo info = parsed(vertex(text));
    std::vector<std::pair<int, int>> ranges;
    for (uint32_t r = 0; r < info.constantRangeCount; ++r)
        ranges.push_back({info.constantRanges[r].first, info.constantRanges[r].count});
    const std::vector<std::pair<int, int>> expected = {{0, 4}, {10, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1}, {70, 21}};
    EXPECT_EQ(ranges, expected);

    const ProgramInfo indirect = parsed(vertex("mov vt0, vc[va0.x+3]\nmov op, vt0"));
    EXPECT_EQ(indirect.indirect, 1);
    EXPECT_EQ(indirect.attributeMasks[0], kMaskX);
    EXPECT_EQ(indirect.constantRangeCount, 1u);
    EXPECT_EQ(indirect.constantRanges[0].first, 0);
    EXPECT_EQ(indirect.constantRanges[0].count, 250);

    const ProgramInfo matrix = parsed(vertex("m44 op, va0, vc4"));
    EXPECT_EQ(matrix.constantMasks[3], 0);
    for (int c = 4; c < 8; ++c)
        EXPECT_EQ(matrix.constantMasks[c], kMaskAll) << c;
    EXPECT_EQ(matrix.constantMasks[8], 0);
    EXPECT_EQ(matrix.outputMasks[0], kMaskAll);
}

TEST(ProgramInfoTest, ConditionalVaryingsAndFeatures)
{
    const ProgramInfo onlyInside = parsed(vertex("ife va0.x, va1.x\nmov v2, va0\neif\nmov op, va0", 2));
    EXPECT_EQ(onlyInside.varyingMasks[2], kMaskAll);
    EXPECT_EQ(onlyInside.conditionalVaryingMasks[2], kMaskAll);
    EXPECT_EQ(onlyInside.varyingCount, 1u);
    const ProgramInfo alsoBefore = parsed(vertex("mov v2, va1\nife va0.x, va1.x\nmov v2, va0\neif\nmov op, va0", 2));
    EXPECT_EQ(alsoBefore.varyingMasks[2], kMaskAll);
    EXPECT_EQ(alsoBefore.conditionalVaryingMasks[2], 0);

    const ProgramInfo f = parsed(fragment("tex ft0, v0.xyyy, fs3 <bias=4>\nsin ft1, ft0\nkil ft1.x\nkil ft1.y\nsge oc, ft0, ft1"));
    EXPECT_EQ(f.textureCount, 1u);
    EXPECT_EQ(f.killCount, 2u);
    EXPECT_EQ(f.killOrCompare, 1);
    EXPECT_EQ(f.trigonometry, 1);
    EXPECT_EQ(Source{f.samplers[3]}.lodBias(), 4);
    EXPECT_EQ(f.varyingMasks[0], kMaskX | kMaskY);
    EXPECT_EQ(f.tokenCount, 5u);
}

} // namespace
} // namespace stage3d::shader
