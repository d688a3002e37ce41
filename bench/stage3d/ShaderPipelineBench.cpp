// A 200-token program pair through validation, linkage, the normaliser and the GLSL translation,
// against glCompileShader and glLinkProgram of the GLSL it gives on Mesa, timed in the same run:
// front_end_share is the front end's time over the driver's. Wall time: llvmpipe has threads.
#include "platform/host/eagl/Context.h"
#include "stage3d/GLProgram.h"
#include "stage3d/shader/GlslTranslation.h"
#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ShaderErrorReporter.h"
#include "stage3d/shader/ShaderValidator.h"
#include "tests/stage3d/shader/QgalAssembler.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace stage3d::shader;
using Clock = std::chrono::steady_clock;

struct Pair
{
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> fragment;
};

Pair twoHundredTokens()
{
    std::string vs = "mov vt0, va0\n" + testing::repeated("add vt0, vt0, vc1", 197) + "m44 op, vt0, vc4\nmov v0, vt0";
    std::string fs = "mov ft0, v0\n" + testing::repeated("mul ft0, ft0, fc0", 198) + "mov oc, ft0";
    return {testing::vertex(vs), testing::fragment(fs)};
}

bool frontEnd(const Pair& pair, GlslProgramText& vertexText, GlslProgramText& fragmentText)
{
    ShaderErrorReporter reporter;
    constexpr int32_t kStandard = 3;
    if (!validateProgram(pair.fragment.data(), pair.fragment.size(), false, kStandard, reporter, "fragment") ||
        !validateProgram(pair.vertex.data(), pair.vertex.size(), false, kStandard, reporter, "vertex"))
        return false;
    ProgramInfo vertexInfo;
    ProgramInfo fragmentInfo;
    parseProgramInfo(pair.vertex.data(), pair.vertex.size(), vertexInfo);
    parseProgramInfo(pair.fragment.data(), pair.fragment.size(), fragmentInfo);
    if (!checkLinkage(fragmentInfo, vertexInfo, reporter))
        return false;
    GlslTarget target;
    return translateProgram(0, pair.vertex.data(), pair.vertex.size(), vertexInfo, target, vertexText) &&
           translateProgram(1, pair.fragment.data(), pair.fragment.size(), fragmentInfo, target, fragmentText);
}

void BM_QgalFrontEndAgainstDriver(benchmark::State& state)
{
    auto context = platform::eagl::Context::create(platform::eagl::kOpenGLES2);
    if (!context || !platform::eagl::Context::setCurrent(context.get())) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const Pair pair = twoHundredTokens();
    double frontSeconds = 0;
    double driverSeconds = 0;
    for (auto _ : state) {
        GlslProgramText vertexText;
        GlslProgramText fragmentText;
        const auto start = Clock::now();
        const bool translated = frontEnd(pair, vertexText, fragmentText);
        const auto translatedAt = Clock::now();
        stage3d::GLProgram program(vertexText.header + "void main() {\n" + vertexText.body + "}",
                                   fragmentText.header + "void main() {\n" + fragmentText.body + "}");
        std::vector<render::AttributeBinding> bindings;
        for (const auto& [index, name] : vertexText.attributes)
            bindings.push_back({index, name});
        const bool linked = program.link(bindings);
        const auto linkedAt = Clock::now();
        if (!translated || !linked) {
            state.SkipWithError("the pair does not translate or link");
            break;
        }
        frontSeconds += std::chrono::duration<double>(translatedAt - start).count();
        driverSeconds += std::chrono::duration<double>(linkedAt - translatedAt).count();
    }
    platform::eagl::Context::setCurrent(nullptr);
    state.counters["front_end_us"] = benchmark::Counter(frontSeconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["driver_us"] = benchmark::Counter(driverSeconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["front_end_share"] = driverSeconds > 0 ? frontSeconds / driverSeconds : 0;
}
BENCHMARK(BM_QgalFrontEndAgainstDriver)->UseRealTime()->Unit(benchmark::kMillisecond);

// The front end alone, for its own profile.
void BM_QgalFrontEnd(benchmark::State& state)
{
    const Pair pair = twoHundredTokens();
    for (auto _ : state) {
        GlslProgramText vertexText;
        GlslProgramText fragmentText;
        benchmark::DoNotOptimize(frontEnd(pair, vertexText, fragmentText));
    }
}
BENCHMARK(BM_QgalFrontEnd)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
