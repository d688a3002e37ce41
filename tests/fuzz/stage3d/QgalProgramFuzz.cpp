// A pair of shader programs through the upload's steps: validation, linkage, the native estimate,
// the normaliser and the GLSL translation. Byte 0 picks the profile and GLSL version, bytes 1-2 the
// vertex program's length; the rest is the fragment program.
#include "stage3d/shader/GlslTranslation.h"
#include "stage3d/shader/NativeShaderEstimator.h"
#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ProgramNormalizer.h"
#include "stage3d/shader/ShaderErrorReporter.h"
#include "stage3d/shader/ShaderValidator.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace stage3d::shader;

class Ignore final : public ShaderErrorContext
{
public:
    void throwShaderError(int32_t id, const std::vector<std::string>&) override
    {
        // Every error must be one of the numbered shader errors.
        if (id < 3600 || id > 3799)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int32_t profile = data[0] % 6;
    const int32_t glsl = (data[0] & 0x80) ? 3 : 2;
    const size_t vertexLength = std::min<size_t>(size - 3, size_t(data[1]) | size_t(data[2]) << 8);
    // Copies of exactly the given length, so that a read past either program is caught.
    const std::vector<uint8_t> vertex(data + 3, data + 3 + vertexLength);
    const std::vector<uint8_t> fragment(data + 3 + vertexLength, data + size);
    Ignore context;
    ShaderErrorReporter reporter(&context, true);
    static const int32_t kLevels[] = {0, 1, 1, 2, 3, 4};
    const int32_t level = kLevels[profile];
    if (!validateProgram(fragment.data(), fragment.size(), false, level, reporter, "fragment") ||
        !validateProgram(vertex.data(), vertex.size(), false, level, reporter, "vertex")) {
        reporter.raise();
        return 0;
    }
    ProgramInfo vertexInfo;
    ProgramInfo fragmentInfo;
    parseProgramInfo(vertex.data(), vertex.size(), vertexInfo);
    parseProgramInfo(fragment.data(), fragment.size(), fragmentInfo);
    checkLinkage(fragmentInfo, vertexInfo, reporter);
    reporter.raise();
    for (uint32_t type : {0u, 1u}) {
        const std::vector<uint8_t>& code = type == 0 ? vertex : fragment;
        ProgramInfo info = type == 0 ? vertexInfo : fragmentInfo;
        NativeShaderEstimator estimator(profile == 0);
        if (estimator.estimate(type, code.data(), code.size(), info)) {
            ShaderErrorReporter limits(&context, true);
            checkNativeLimits(estimator.statistics(), limits, type == 0);
            limits.raise();
        }
        info = type == 0 ? vertexInfo : fragmentInfo;
        std::vector<uint8_t> normalized;
        normalizeProgram(code.data(), code.size(), ~uint64_t(0), normalized, info);
        info = type == 0 ? vertexInfo : fragmentInfo;
        GlslTarget target;
        target.glslVersion = glsl;
        target.splitAlpha = (data[0] & 0x40) != 0;
        GlslProgramText text;
        translateProgram(type, code.data(), code.size(), info, target, text);
    }
    return 0;
}
