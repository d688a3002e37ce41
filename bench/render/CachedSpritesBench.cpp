// 100 sprites that move and turn every frame on the GPU renderer over llvmpipe, 1024 x 768: cached under a
// cache-as-bitmap matrix of their own, so that each is one texture drawn through its matrix, against the same
// sprites drawn every frame. Wall time per frame (llvmpipe works on threads of its own).
#include "tests/display/render/RenderMovie.h"
#include "tests/render/gpu/FramebufferTarget.h"

#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLRenderer.h"
#include "stage3d/ShaderTranslator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using platform::eagl::Context;

constexpr int32_t kWidth = 1024, kHeight = 768;

// Each sprite: a box under a translucent curved shape and a turned box, anti-aliased edges between pixels.
std::string spritesDescription()
{
    std::string d = "version 10\nstage 1024 768\n" + displaytest::boxShape + R"(shape drop
  fill solid #2080ff
  fill solid #ff8000a0
  use fill0 1
  move 0 0
  curve 300 0 0 300
  curve 0 300 -300 0
  line 0 -600
  use fill0 2
  move 0 0
  curve -250 50 -50 250
  line 300 -250
  line 0 -50
end
sprite group
  place box 1 matrix 2 0 0 2 -400 -100
  place drop 2 at 7 13
  place box 3 matrix 0.7 0.7 -0.7 0.7 600 300
  place drop 4 matrix -1 0 0 1 300 500
  place box 5 matrix 0.5 -0.3 0.3 0.5 -200 600
  showframe
end
)";
    for (int32_t i = 0; i < 100; ++i)
        d += "place group " + std::to_string(i + 1) + " at " + std::to_string(i % 10 * 2000 + 1003) + " " +
             std::to_string(i / 10 * 1500 + 1011) + "\n";
    return d + "showframe\n";
}

struct StageTarget : display::RenderTarget {
    bool usable() const override { return true; }
    int32_t width() const override { return kWidth; }
    int32_t height() const override { return kHeight; }
};

struct Sprites : displaytest::MovieStage {
    StageTarget stageTarget;

    explicit Sprites(bool cached) : MovieStage(displaytest::describedMovie(spritesDescription()), nullptr)
    {
        list().layoutStage({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, 2, display::DisplayList::ShowAll);
        list().renderRoot()->setTarget(&stageTarget);
        list().backgroundColor = 0xF0F0E0;
        const display::MATRIX own = display::MATRIX::scaleFloat(1, 1);
        for (display::SObject* child = root()->firstChild; child; child = child->nextSibling) {
            player.tree.setLegacyCacheAsBitmap(child, cached);
            if (cached)
                child->setCacheAsBitmapMatrix(&own);
        }
        list().calc();
    }

    // Every sprite turned by a degree about where it stands and moved by a fraction of a pixel, back and forth.
    void moveAll(int32_t frame)
    {
        const float degrees = float(frame % 90);
        int32_t i = 0;
        for (display::SObject* child = root()->firstChild; child; child = child->nextSibling, ++i) {
            display::MATRIX m = display::MATRIX::rotationFloat(degrees);
            m.tx = i % 10 * 2000 + 1003 + frame % 2 * 7;
            m.ty = i / 10 * 1500 + 1011;
            child->setMatrix(m);
            child->modified(display::SObject::Changed);
        }
    }
};

void BM_MovingCachedSprites(benchmark::State& state)
{
    std::unique_ptr<Context> context = Context::create(platform::eagl::kOpenGLES2);
    if (!context || !Context::setCurrent(context.get())) {
        state.SkipWithError("no EGL context");
        return;
    }
    {
        stage3d::ShaderTranslator translator;
        render::GLRenderer renderer(translator, render::ProgramFeatures{false, true});
        render::testing::FramebufferTarget target(kWidth, kHeight);
        renderer.setFrameTarget(&target, nullptr);
        Sprites sprites(state.range(0) != 0);
        sprites.list().gpuRenderer = &renderer;
        int32_t frame = 0;
        auto draw = [&] {
            sprites.moveAll(frame++);
            sprites.list().render();
            platform::eagl::gl().Finish();
        };
        // The first frame builds the programs, the geometry and the kept textures.
        draw();
        for (auto _ : state)
            draw();
        state.SetLabel(state.range(0) ? "cache matrix" : "drawn each frame");
        sprites.list().gpuRenderer = nullptr;
    }
    Context::setCurrent(nullptr);
}
BENCHMARK(BM_MovingCachedSprites)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
