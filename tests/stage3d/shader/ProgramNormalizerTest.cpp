#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ProgramNormalizer.h"
#include "stage3d/shader/ShaderBytecode.h"
#include "tests/stage3d/shader/QgalAssembler.h"

#include <gtest/gtest.h>

namespace stage3d::shader {
namespace {

using testing::disassemble;
using testing::fragment;
using testing::vertex;

// The normalised program as text; "unchanged" when nothing was rewritten, "failed" on failure.
std::string normalized(const std::vector<uint8_t>& code, uint64_t flags, int32_t pass = 0)
{
    ProgramInfo info;
    parseProgramInfo(code.data(), code.size(), info);
    std::vector<uint8_t> out;
    if (!normalizeProgram(code.data(), code.size(), flags, out, info, pass))
        return "failed";
    return out.empty() ? "unchanged" : disassemble(out);
}

TEST(ProgramNormalizerTest, Rewrites)
{
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        uint64_t flags;
        const char* expected;
    } cases[] = {
        {"m44 with the vertex translation flags", vertex("m44 op, va0, vc0"), 0x20001,
         "dp4 intt0.x, va0, vc0\ndp4 intt0.y, va0, vc1\ndp4 intt0.z, va0, vc2\ndp4 intt0.w, va0, vc3\nmov op, intt0"},
        {"m33 replaces w by z", vertex("m33 vt0.xyz, va0, vc4\nmov vt0.w, va0\nmov op, vt0"), kExpandMatrices,
         "dp3 intt0.x, va0.xyzz, vc4.xyzz\ndp3 intt0.y, va0.xyzz, vc5.xyzz\ndp3 intt0.z, va0.xyzz, vc6.xyzz\n"
         "mov vt0.xyz, intt0.xyzz\nmov vt0.w, va0\nmov op, vt0"},
        {"sat moved onto the scratch of pass 0 is lowered in pass 1", vertex("sat op, va0"),
         kSatAsMinMax | kOutputsByPlainMov,
         "mov intt1, lit0.yyyy\nmin intt1, va0, intt1\nmax intt0, intt1, lit0.xxxx\nmov op, intt0"},
        {"sat in pass 0", vertex("sat vt0, va0\nmov op, vt0"), kSatAsMinMax,
         "mov intt0, lit0.yyyy\nmin intt0, va0, intt0\nmax vt0, intt0, lit0.xxxx\nmov op, vt0"},
        {"split alpha", fragment("tex ft0, v0, fs1 <format=2>\nmov oc, ft0"), 0x40000009,
         "tex intt0, v0, fs1\nmov intt0.w, intt0.yyyy\ntex intt0.xyz, v0, fs1\nmov ft0, intt0\nmov oc, ft0"},
        {"one-channel read", fragment("tex ft0.xy, v0.yxzw, fs0 <format=4>\nmov ft0.zw, v0\nmov oc, ft0"), kFillMissingChannels,
         "tex ft0.xy, v0.yxzw, fs0\nmov ft0.y, lit0.xxxx\nmov ft0.zw, v0\nmov oc, ft0"},
        {"conditionally written varyings start at 0", vertex("ife va0.x, va1.x\nmov v2, va0\neif\nmov op, va0", 2), 0,
         "mov v2, lit0.xxxx\nife va0.xxxx, va1.xxxx\nmov v2, va0\neif\nmov op, va0"},
        {"div and neg", vertex("div vt0, va0, va1\nneg op, vt0"), kDivAsReciprocal | kNegAsSubtraction,
         "rcp intt0, va1\nmul vt0, va0, intt0\nsub op, lit0.xxxx, vt0"},
        {"seq", fragment("seq oc, v0, v1"), kEqualityAsComparisons,
         "sge intt0, v0, v1\nsge intt1, v1, v0\nmin oc, intt0, intt1"},
        {"kil through scratch", fragment("kil v0.y\nmov oc, v0"), kKilThroughScratch, "mov intt0, v0.yyyy\nkil intt0.xxxx\nmov oc, v0"},
        {"split scalar functions", vertex("rcp vt0.xy, va0.yxzw\nmov vt0.zw, va0\nmov op, vt0"), kSplitScalarFunctions,
         "rcp vt0.x, va0.yyyy\nrcp vt0.y, va0.xxxx\nmov vt0.zw, va0\nmov op, vt0"},
        {"indirect through the address register", vertex("mov vt0, vc[va1.y+3]\nadd op, vt0, vc[va1.y+4]"), kIndirectThroughAddress,
         "mov addr0.x, va1.yyyy\nmov vt0, vc[addr0.x+3]\nadd op, vt0, vc[addr0.x+4]"},
        {"native swizzles", fragment("mov ft0, v0.xzyw\nmov oc, ft0"), kNativeSwizzlesOnly,
         "mov intt0.x, v0.xxxx\nmov intt0.y, v0.zzzz\nmov intt0.z, v0.yyyy\nmov intt0.w, v0.wwww\nmov ft0, intt0\nmov oc, ft0"},
        {"fitted swizzle", fragment("mov ft0.xy, v0.yzww\nmov ft0.zw, v0\nmov oc, ft0"), kNativeSwizzlesOnly,
         "mov ft0.xy, v0.yzxw\nmov ft0.zw, v0\nmov oc, ft0"},
        {"no rule applies", vertex("m44 op, va0, vc0"), kSatAsMinMax, "unchanged"},
        {"a rewrite past the last pass", vertex("sat op, va0"), kSatAsMinMax, "failed"},
    };
    for (const auto& c : cases) {
        const int32_t pass = std::string(c.name) == "a rewrite past the last pass" ? kLastNormalizerPass : 0;
        EXPECT_EQ(normalized(c.code, c.flags, pass), c.expected) << c.name;
    }
}

TEST(ProgramNormalizerTest, OutputSettlesAndMarksLoweredSamplers)
{
    const std::vector<uint8_t> code = fragment("tex ft0, v0, fs1 <format=2>\nmov oc, ft0");
    ProgramInfo info;
    parseProgramInfo(code.data(), code.size(), info);
    std::vector<uint8_t> once;
    ASSERT_TRUE(normalizeProgram(code.data(), code.size(), 0x40000009, once, info));
    ASSERT_FALSE(once.empty());
    parseProgramInfo(once.data(), once.size(), info);
    EXPECT_EQ(Source{info.samplers[1]}.special(), 8u);
    std::vector<uint8_t> twice;
    ASSERT_TRUE(normalizeProgram(once.data(), once.size(), 0x40000009, twice, info));
    EXPECT_TRUE(twice.empty());

    EXPECT_EQ(normalized(vertex("sat op, va0"), kSatAsMinMax, kLastNormalizerPass - 1).substr(0, 3), "mov");
    EXPECT_EQ(normalized(vertex("mov op, va0"), kSatAsMinMax, kLastNormalizerPass), "unchanged");
    EXPECT_EQ(normalized(vertex("mov op, va0"), kSatAsMinMax, kLastNormalizerPass + 1), "failed");
    EXPECT_EQ(fitNativeSwizzle(kMaskX | kMaskY, 0xF9), 0xC9); // yzww over xy fits yzxw
    EXPECT_EQ(fitNativeSwizzle(kMaskAll, 0xD8), 0xD8);
}

} // namespace
} // namespace stage3d::shader
