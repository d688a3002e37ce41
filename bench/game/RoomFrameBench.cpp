// A whole frame of each room, of each close-up and of an item's flight into the strip, in the real
// player: one player step with the whole view drawn again by the software rasterizer on one core, at
// 1024 x 768 with the stage shown whole. Against the 16.7 ms frame of a 60 Hz display; the goal is
// 4 ms for the rooms and the busiest close-up. The GPU room frames draw the same through the GL
// renderer into an offscreen target on Mesa, each finished before the next (the goal: within twice
// the software's time).
#include "bench/game/PlayedGame.h"

#include "display/DisplayList.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "platform/ios/shell/SoftwareStage.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/OffscreenTarget.h"
#include "stage3d/ShaderTranslator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using game::bench::PlayedGame;

constexpr int32_t kViewWidth = 1024;
constexpr int32_t kViewHeight = 768;
constexpr const char* kRooms[] = {"main", "f1", "f2", "f3", "f4", "f5", "f6"};
// The close-ups are the frames labelled f7 to f44.
constexpr int32_t kFirstCloseUp = 7;
constexpr int32_t kLastCloseUp = 44;
// The flight's three tweens last 0.8 s: 48 steps at 60 a second.
constexpr int32_t kFlightSteps = 48;

// The stage draws into the view; it outlives the game, whose fills it releases.
struct DrawnGame
{
    platform::SoftwareStage stage {kViewWidth, kViewHeight};
    PlayedGame game;

    DrawnGame()
    {
        game->layOutView(kViewWidth, kViewHeight);
        stage.useWorkerThreads(false);
        stage.attach(game->displayList());
    }
    // One player step with every pixel of the view drawn.
    void frame()
    {
        game->displayList().invalidateAll();
        game->stepMs(1);
    }
};

// A current ES 2 context, made before the GL objects that need it.
struct CurrentContext
{
    std::unique_ptr<platform::eagl::Context> context = platform::eagl::Context::create(platform::eagl::kOpenGLES2);
    bool current = context && platform::eagl::Context::setCurrent(context.get());
    ~CurrentContext() { platform::eagl::Context::setCurrent(nullptr); }
};

// The list draws through the GL renderer instead; the software stage still gives it its target.
struct GpuDrawnGame : CurrentContext
{
    stage3d::ShaderTranslator compiler;
    render::GLRenderer renderer {compiler, render::ProgramFeatures {}};
    render::OffscreenTarget target {kViewWidth, kViewHeight};
    DrawnGame drawn;

    GpuDrawnGame()
    {
        GLint maxTextureSize = 0;
        platform::eagl::gl().GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
        renderer.initialize(render::GLCapabilities {}, maxTextureSize);
        renderer.setFrameTarget(&target, nullptr);
        drawn.game->displayList().gpuRenderer = &renderer;
    }
    ~GpuDrawnGame() { drawn.game->displayList().gpuRenderer = nullptr; }
    // The host makes contexts of its own current: the frame makes this one current again.
    void frame()
    {
        platform::eagl::Context::setCurrent(context.get());
        drawn.frame();
        platform::eagl::gl().Finish();
    }
};

template <typename Drawn>
void labelFrames(benchmark::State& state, Drawn& drawn, DrawnGame& game, const std::string& label)
{
    if (!game.game.ready()) {
        state.SkipWithError("the game did not reach its first room");
        return;
    }
    game.game->callWith("gotoAndStop", label);
    game.game->stepMs(600);
    for (auto _ : state)
        drawn.frame();
    state.SetLabel(label);
}

template <typename Drawn>
void roomFrames(benchmark::State& state, Drawn& drawn, DrawnGame& game)
{
    labelFrames(state, drawn, game, kRooms[state.range(0)]);
}

void BM_RoomFrame(benchmark::State& state)
{
    DrawnGame drawn;
    roomFrames(state, drawn, drawn);
}
BENCHMARK(BM_RoomFrame)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_RoomFrameGpu(benchmark::State& state)
{
    GpuDrawnGame drawn;
    if (!drawn.current || !drawn.target.isValid()) {
        state.SkipWithError("no ES 2 context or offscreen target");
        return;
    }
    roomFrames(state, drawn, drawn.drawn);
}
BENCHMARK(BM_RoomFrameGpu)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_CloseUpFrame(benchmark::State& state)
{
    DrawnGame drawn;
    labelFrames(state, drawn, drawn, "f" + std::to_string(state.range(0)));
}
BENCHMARK(BM_CloseUpFrame)->DenseRange(kFirstCloseUp, kLastCloseUp)->Unit(benchmark::kMillisecond);

void BM_ItemFlightFrame(benchmark::State& state)
{
    DrawnGame drawn;
    if (!drawn.game.ready()) {
        state.SkipWithError("the game did not reach its first room");
        return;
    }
    int32_t stepsLeft = 0;
    for (auto _ : state) {
        if (stepsLeft == 0) {
            state.PauseTiming();
            // The strip keeps one item at a time, so that every flight lays out the same strip.
            drawn.game->setNumber("array.length", 0);
            drawn.game->callWith("subtakeInv", 5);
            stepsLeft = kFlightSteps;
            state.ResumeTiming();
        }
        drawn.frame();
        --stepsLeft;
    }
}
BENCHMARK(BM_ItemFlightFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
