// A scene on the GPU renderer over llvmpipe, 1024 x 768: 200 shapes, 50 bitmaps and a page of
// anti-aliased text, drawn whole each frame through the display list. Wall time per frame (llvmpipe
// works on threads of its own) with the draw calls and program switches of one frame.
#include "tests/display/render/RenderMovie.h"
#include "tests/render/gpu/FramebufferTarget.h"

#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/RenderTargetNode.h"
#include "stage3d/ShaderTranslator.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::eagl::Context;
using platform::eagl::gl;

constexpr int32_t kWidth = 1024, kHeight = 768;

// A 32 x 32 lossless bitmap of 32-bit pixels (tag 20, format 5) as a description line.
std::string bitmapTag()
{
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            pixels.insert(pixels.end(), {0xFF, uint8_t(x * 8), uint8_t(y * 8), uint8_t((x ^ y) * 8)});
    std::vector<uint8_t> packed(compressBound(uLong(pixels.size())));
    uLongf size = uLongf(packed.size());
    compress(packed.data(), &size, pixels.data(), uLong(pixels.size()));
    std::vector<uint8_t> body {100, 0, 5, 32, 0, 32, 0};
    body.insert(body.end(), packed.begin(), packed.begin() + long(size));
    std::string line = "tag 20";
    char hex[4];
    for (uint8_t byte : body) {
        std::snprintf(hex, sizeof hex, " %02x", byte);
        line += hex;
    }
    return line + "\n";
}

std::string sceneDescription()
{
    std::string d = "version 10\nstage 1024 768\n" + displaytest::boxShape;
    d += R"(shape disc
  fill solid #2060c0
  use fill0 1
  move 0 -300
  curve 300 0 0 300
  curve -300 0 0 -300
end
)";
    d += bitmapTag();
    d += R"(shape picture
  fill bitmap 100 clipped matrix 20 0 0 20 0 0
  use fill0 1
  move 0 0
  line 640 0
  line 0 640
  line -640 0
  line 0 -640
end
font dv version 2 name "DejaVu"
  outlines /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ.,"
end
text page bounds 0 12000 -400 9000
)";
    const char* lines[] = {"The quick brown fox jumps over the lazy dog.", "Sphinx of black quartz, judge my vow.",
                           "Pack my box with five dozen liquor jugs.", "How vexingly quick daft zebras jump."};
    for (int32_t i = 0; i < 24; ++i)
        d += "  run dv 280 color #202020ff x 0 y " + std::to_string(i * 360) + " \"" + lines[i % 4] + "\"\n";
    d += "end\ntag 74 05 00 48 00 00 00 00 00 00 00 00 00\n";
    int32_t depth = 1;
    for (int32_t i = 0; i < 200; ++i)
        d += "place " + std::string(i % 2 ? "disc" : "box") + " " + std::to_string(depth++) + " at " + std::to_string(i % 20 * 1000 + 300) +
             " " + std::to_string(i / 20 * 1500 + 300) + " cxform 256 " + std::to_string(64 + i % 4 * 48) + " 256 200 0 0 0 0\n";
    for (int32_t i = 0; i < 50; ++i)
        d += "place picture " + std::to_string(depth++) + " at " + std::to_string(i % 10 * 2000 + 200) + " " +
             std::to_string(i / 10 * 2900 + 900) + "\n";
    d += "place page " + std::to_string(depth) + " at 4000 3000\nshowframe\n";
    return d;
}

struct StageTarget : display::RenderTarget {
    bool usable() const override { return true; }
    int32_t width() const override { return kWidth; }
    int32_t height() const override { return kHeight; }
};

struct Scene : displaytest::MovieStage {
    StageTarget stageTarget;

    Scene() : MovieStage(displaytest::describedMovie(sceneDescription()), nullptr)
    {
        list().layoutStage({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, 1, display::DisplayList::ShowAll);
        list().renderRoot()->setTarget(&stageTarget);
        list().backgroundColor = 0xF0F0E0;
        list().calc();
    }
};

// Counts draw calls and program switches while installed.
struct CallCounter {
    static inline int draws = 0, programs = 0;
    platform::eagl::GLFunctions table = platform::eagl::mesaGLFunctions();
    CallCounter()
    {
        draws = programs = 0;
        table.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* indices) {
            ++draws;
            platform::eagl::mesaGLFunctions().DrawElements(mode, count, type, indices);
        };
        table.DrawArrays = [](GLenum mode, GLint first, GLsizei count) {
            ++draws;
            platform::eagl::mesaGLFunctions().DrawArrays(mode, first, count);
        };
        table.UseProgram = [](GLuint program) {
            programs += program != 0;
            platform::eagl::mesaGLFunctions().UseProgram(program);
        };
        platform::eagl::useGLFunctions(&table);
    }
    ~CallCounter() { platform::eagl::useGLFunctions(nullptr); }
};

void BM_SceneFrame(benchmark::State& state)
{
    std::unique_ptr<Context> context = Context::create(platform::eagl::kOpenGLES2);
    if (!context || !Context::setCurrent(context.get())) {
        state.SkipWithError("no EGL context");
        return;
    }
    {
        stage3d::ShaderTranslator translator;
        render::GLRenderer renderer(translator, render::ProgramFeatures {false, true});
        render::testing::FramebufferTarget target(kWidth, kHeight);
        renderer.setFrameTarget(&target, nullptr);
        Scene scene;
        scene.list().gpuRenderer = &renderer;
        auto frame = [&] {
            scene.list().invalidateAll();
            scene.list().render();
            gl().Finish();
        };
        // The first frame builds the programs, the geometry and the glyph images.
        frame();
        for (auto _ : state)
            frame();
        CallCounter counter;
        frame();
        state.counters["draw calls"] = CallCounter::draws;
        state.counters["program switches"] = CallCounter::programs;
        scene.list().gpuRenderer = nullptr;
    }
    Context::setCurrent(nullptr);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
