#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ShaderValidator.h"
#include "tests/stage3d/shader/QgalAssembler.h"
#include "tests/stage3d/shader/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace stage3d::shader {
namespace {

using testing::assemble;
using testing::fragment;
using testing::repeated;
using testing::RecordingErrorContext;
using testing::vertex;

constexpr int32_t kBaselineConstrained = 0;
constexpr int32_t kBaseline = 1;
constexpr int32_t kStandard = 3;

// The first error of validating as the upload does (deferred, raised afterwards), "ok" when valid.
std::string validated(const std::vector<uint8_t>& code, int32_t level, size_t length = 0)
{
    RecordingErrorContext context;
    ShaderErrorReporter reporter(&context, true);
    const bool valid = validateProgram(code.data(), length ? length : code.size(), false, level, reporter,
                                       code.size() > 6 && code[6] == 1 ? "fragment" : "vertex");
    reporter.raise();
    EXPECT_EQ(valid, context.id == 0);
    return context.message();
}

std::vector<uint8_t> withVersion(std::vector<uint8_t> code, uint32_t version)
{
    writeU32(&code[1], version);
    return code;
}

struct ValidatorCase
{
    const char* name;
    std::vector<uint8_t> code;
    int32_t level;
    std::string expected; // "ok", a whole message, or "#id" for the id alone
};

TEST(ShaderValidatorTest, ChecksInOrderWithTheirMessages)
{
    const std::vector<uint8_t> mov = vertex("mov op, va0");
    std::vector<uint8_t> trailing = mov;
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    const std::string nested = "mov ft0, v0\n" + repeated("ife ft0.x, v0.y", 5) + "mov ft1, v0\n" +
                               repeated("eif", 5) + "mov oc, ft0";
    const ValidatorCase cases[] = {
        {"30 bytes", mov, kBaseline, "Error #3615: QGAL validation failed: Program size below minimum length for vertex program."},
        {"31 bytes with one mov", mov, kBaseline, "ok"},
        {"trailing bytes ignored", trailing, kBaseline, "ok"},
        {"version 4", withVersion(mov, 4), kBaseline, "Error #3617: QGAL validation failed: Bad QGAL version for vertex program. Current version is 3."},
        {"version 2 on baseline", vertex("mov op, va0", 2), kBaseline, "Error #3725: The requested QGAL version (2) is not valid under the Context3D profile. For example QGAL version 2 requires standard profile."},
        {"version 3 on standard", vertex("mov op, va0", 3), kStandard, "#3725"},
        {"version 0 uses the profile's limits", withVersion(mov, 0), kStandard, "ok"},
        {"201st token on baseline", vertex(repeated("mov op, va0", 201)), kBaseline, "Error #3629: QGAL validation failed: Too many tokens (201) for vertex program."},
        {"200 tokens on baseline", vertex(repeated("mov op, va0", 200)), kBaseline, "ok"},
        {"component read unwritten", fragment("mov ft0.xy, v0\nmov oc, ft0"), kBaseline,
         "Error #3648: QGAL validation failed: Temporary register component read without being written to for source operand 1 at token 2 of fragment program."},
        {"written components read", fragment("mov ft0.xy, v0\nmov oc, ft0.xyxx"), kBaseline, "ok"},
        {"temporary never written", fragment("mov oc, ft3"), kBaseline, "#3647"},
        {"kil in a vertex program", vertex("kil va0.x"), kBaseline,
         "Error #3622: QGAL validation failed: Opcode kil only allowed in fragment programs at token 1 of vertex program."},
        {"sgn not implemented", vertex("sgn vt0, va0"), kBaseline,
         "Error #3621: QGAL validation failed: Invalid opcode, sgn is not implemented in this version at token 1 of vertex program."},
        {"ted not implemented", fragment("ted ft0, v0, fs0"), kBaseline, "#3621"},
        {"opcode out of range", fragment("mov oc, v0\nsne ft0, v0, v1") /* patched below */, kBaseline, "#3620"},
        {"ife in version 1", fragment("ife v0.x, v1.x"), kStandard,
         "Error #3726: QGAL validation failed: Opcode ife requires QGAL version to be at least 2, at token 1 of fragment program."},
        {"fifth nested ife", fragment(nested, 2), kStandard,
         "Error #3624: QGAL validation failed: Block nesting overflow. Too many nested IF blocks. At token 6 of fragment program."},
        {"four nested ife", fragment("mov ft0, v0\n" + repeated("ife ft0.x, v0.y", 4) + "mov ft1, v0\n" + repeated("eif", 4) + "mov oc, ft0", 2), kStandard, "ok"},
        {"eif right after ife", fragment("ife v0.x, v1.x\neif\nmov oc, v0", 2), kStandard,
         "Error #3748: QGAL validation failed: Empty conditional branch in QGAL of fragment program."},
        {"eif right after els", fragment("ife v0.x, v1.x\nmov ft0, v0\nels\neif\nmov oc, v0", 2), kStandard, "#3748"},
        {"second els", fragment("ife v0.x, v1.x\nmov ft0, v0\nels\nmov ft0, v1\nels\nmov ft0, v1\neif\nmov oc, v0", 2), kStandard,
         "Error #3752: QGAL validation failed: Broken else chain."},
        {"open block at the end", fragment("ife v0.x, v1.x\nmov ft0, v0", 2), kStandard,
         "Error #3739: QGAL validation failed: Open conditional block at end of fragment program."},
        {"eif without ife", fragment("mov oc, v0\neif", 2), kStandard, "#3623"},
        {"fragment indirect comes first", fragment("mov oc, fc[ft5.x+300]"), kBaseline,
         "Error #3639: QGAL validation failed: Indirect addressing only allowed in vertex programs for source operand 1 at token 1 of fragment program."},
        {"vertex indirect into a temporary", vertex("mov vt0, va0\nmov op, vt[vt0.x]"), kBaseline, "#3640"},
        {"vertex indirect through an unwritten temporary", vertex("mov op, vc[vt0.x+2]"), kBaseline, "#3647"},
        {"vertex indirect", vertex("mov op, vc[va0.x+2]"), kBaseline, "ok"},
        {"rcp of a constant", vertex("rcp op, vc0"), kBaseline,
         "Error #3625: QGAL validation failed: Bad QGAL source operands. Both are constants (this must be precomputed) at token 1 of vertex program."},
        {"mov of a constant", vertex("mov op, vc0"), kBaseline, "ok"},
        {"add of two constants", vertex("add op, vc0, vc1"), kBaseline, "#3625"},
        {"ife of two constants", fragment("ife fc0.x, fc1.x\nmov ft0, v0\neif\nmov oc, v0", 2), kStandard, "ok"},
        {"ife of one source twice", fragment("ife fc0.x, fc0.x\nmov ft0, v0\neif\nmov oc, v0", 2), kStandard,
         "Error #3758: QGAL validation failed: Conditional source are exactly the same, condition is constant. At token 1 of fragment program."},
        {"cube sampler repeating", fragment("tex oc, v0, fs0 <cube,wrap=1>"), kBaseline,
         "Error #3662: QGAL validation failed: Cube map samplers must set wrapping to clamp mode for source operand 2 at token 1 of fragment program."},
        {"sampler filter out of range", fragment("tex oc, v0, fs0 <filter=6>"), kBaseline,
         "Error #3665: QGAL validation failed: Unknown filter mode in sampler: 6 for source operand 2 at token 1 of fragment program."},
        {"sampler reused with another filter", fragment("tex ft0, v0, fs0 <filter=1>\ntex oc, v0, fs0 <filter=0>"), kBaseline, "#3696"},
        {"sampler reused with other special flags", fragment("tex ft0, v0, fs0 <special=4>\ntex oc, v0, fs0"), kBaseline, "ok"},
        {"sampler as source 1", fragment("mov oc, fs0"), kBaseline, "#3638"},
        {"nrm xyz", fragment("nrm ft0.xyz, v0\nmov ft0.w, v0\nmov oc, ft0"), kBaseline, "ok"},
        {"nrm xy", fragment("nrm ft0.xy, v0"), kBaseline,
         "Error #3628: QGAL validation failed: The destination operand for the nrm instruction must mask w (use .xyz or less) at token 1 of fragment program."},
        {"nrm xyzw", fragment("nrm ft0, v0"), kBaseline, "#3628"},
        {"colour written twice", fragment("mov oc, v0\nmov oc, v1"), kBaseline,
         "Error #3744: QGAL validation failed: Color output written to multiple times. At token 2 of fragment program."},
        {"vertex output written twice", vertex("mov op, va0\nmov op, va1"), kBaseline, "ok"},
        {"colour with a mask", fragment("mov oc.xyz, v0"), kBaseline,
         "Error #3701: The output color register can not use a write mask. All components must be written."},
        {"output inside a conditional", vertex("ife va0.x, va1.x\nmov op, va0\neif", 2), kStandard,
         "Error #3751: QGAL validation failed: Output registers can not be written inside conditionals."},
        {"attribute in a fragment program", fragment("mov oc, va0"), kBaseline, "#3645"},
        {"varying read in a vertex program", vertex("mov op, v0"), kBaseline, "#3644"},
        {"constant written", vertex("mov vc0, va0"), kBaseline,
         "Error #3652: QGAL validation failed: Constant registers can not be written to for destination operand at token 1 of vertex program."},
        {"zero write mask", vertex("mov vt0.x, va0") /* patched below */, kBaseline, "#3653"},
        {"temporary out of range on baselineConstrained", vertex("mov vt7, va0"), kBaselineConstrained, "#3661"},
        {"temporary 7 on baseline", vertex("mov vt7, va0\nmov op, vt7"), kBaseline, "ok"},
        {"depth output in a vertex program", vertex("mov od.x, va0"), kStandard,
         "Error #3750: QGAL validation failed: Depth output register is only available in fragment programs."},
        {"depth output with mask xy", fragment("mov od.xy, v0\nmov oc, v0", 2), kStandard, "#3756"},
        {"internal type written outside the internal form", vertex("mov intt0, va0"), kBaseline, "#3654"},
        {"internal type as a source", vertex("mov op, intt0"), kBaseline, "#3654"},
        {"tex in a block with a computed coordinate", fragment("mov ft0, v0\nife v0.x, v1.x\ntex ft1, ft0, fs0\neif\nmov oc, v0", 2), kStandard,
         "#3741"},
        {"ddx in a block", fragment("ife v0.x, v1.x\nddx ft1, v0\neif\nmov oc, v0", 2), kStandard, "#3742"},
        {"m44 with a swizzled matrix", vertex("m44 op, va0, vc0.yyyy"), kBaseline,
         "Error #3689: You can not swizzle second operand for m44 at token 1 of vertex program."},
        {"m44 past the last constant", vertex("m44 op, va0, vc125"), kBaseline, "#3659"},
        {"els destination not zero", fragment("ife v0.x, v1.x\nmov ft0, v0\nels\nmov ft0, v0\neif\nmov oc, v0", 2) /* patched below */, kStandard,
         "Error #3627: QGAL validation failed: Opcode els destination operand must be all zero at token 3 of fragment program."},
    };
    for (const ValidatorCase& c : cases) {
        std::vector<uint8_t> code = c.code;
        size_t length = 0;
        const std::string name = c.name;
        if (name == "30 bytes")
            length = 30;
        if (name == "opcode out of range")
            writeU32(&code[7 + 24], 46);
        if (name == "els destination not zero")
            code[7 + 2 * 24 + 4] = 1;
        if (name == "zero write mask")
            code[7 + 6] = 0;
        const std::string got = validated(code, c.level, length);
        if (c.expected[0] == '#')
            EXPECT_EQ(got.substr(0, 12), "Error " + c.expected + ":") << name << ": " << got;
        else
            EXPECT_EQ(got, c.expected) << name;
    }
}

TEST(ShaderValidatorTest, BlockWriteMasks)
{
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        // Written only inside a block without "els": unwritten afterwards.
        {"then only", "ife v0.x, v1.x\nmov ft0, v0\neif\nmov oc, ft0", "#3647"},
        // The outermost "els" starts from the "ife" branch's masks, so both read as written.
        {"outermost else inherits", "ife v0.x, v1.x\nmov ft0, v0\nels\nmov oc, ft0\neif", "#3751"},
        {"outermost else then read after", "ife v0.x, v1.x\nmov ft0, v0\nels\nmov ft1, ft0\neif\nmov oc, ft0", "ok"},
        // Nested: only components both branches wrote count after "eif".
        {"nested both branches",
         "mov ft2, v0\nife v0.x, v1.x\nife v0.y, v1.y\nmov ft0.xy, v0\nels\nmov ft0.x, v1\neif\nmov ft3, ft0.xxxx\neif\nmov oc, ft2",
         "ok"},
        {"nested one branch",
         "mov ft2, v0\nife v0.x, v1.x\nife v0.y, v1.y\nmov ft0.xy, v0\nels\nmov ft0.x, v1\neif\nmov ft3, ft0.yyyy\neif\nmov oc, ft2",
         "#3648"},
    };
    for (const auto& c : cases) {
        const std::string got = validated(fragment(c.text, 2), kStandard);
        if (c.expected[0] == '#')
            EXPECT_EQ(got.substr(0, 12), "Error " + c.expected + ":") << c.name << ": " << got;
        else
            EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(ShaderValidatorTest, ReporterWithoutContextOnlyFails)
{
    ShaderErrorReporter reporter;
    const std::vector<uint8_t> code = vertex("kil va0.x");
    EXPECT_FALSE(validateProgram(code.data(), code.size(), false, kBaseline, reporter, "vertex"));
    EXPECT_EQ(reporter.errorId(), 0);
    EXPECT_FALSE(validateProgram(nullptr, 40, false, kBaseline, reporter, "vertex"));

    // Not deferred: thrown (here: handed to the context) at once, and only the first error.
    RecordingErrorContext context;
    ShaderErrorReporter immediate(&context, false);
    EXPECT_FALSE(validateProgram(code.data(), code.size(), false, kBaseline, immediate, "vertex"));
    EXPECT_EQ(context.id, 3622);
    context.id = 0;
    EXPECT_FALSE(validateProgram(code.data(), code.size(), false, kBaseline, immediate, "vertex"));
    EXPECT_EQ(context.id, 0);
}

} // namespace
} // namespace stage3d::shader
