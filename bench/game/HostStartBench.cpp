// From the host's start to the first frame drawn: the host and its heap made, the movie read and
// its first frame run, then drawn by the software rasterizer at the stage's size. The game's first
// frame is its splash (goal: under 300 ms); an empty one-frame movie of the same header is the
// start's own cost.
#include "bench/game/PlayedGame.h"

#include "display/DisplayList.h"
#include "platform/ios/shell/SoftwareStage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int32_t kStageWidth = 800;
constexpr int32_t kStageHeight = 439;

// Pixels of the surface that differ from its top-left one: zero when nothing but the background drew.
int64_t pixelsDrawn(render::BitmapSurface& surface)
{
    const uint32_t background = *reinterpret_cast<const uint32_t*>(surface.pixels());
    int64_t drawn = 0;
    for (int32_t y = 0; y < surface.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(surface.pixels() + int64_t(y) * surface.rowBytes());
        for (int32_t x = 0; x < surface.width(); ++x)
            drawn += row[x] != background;
    }
    return drawn;
}

void startToFirstFrame(benchmark::State& state, const char* moviePath)
{
    int64_t drawn = 0;
    for (auto _ : state) {
        // The stage outlives the game, whose fills it releases.
        platform::SoftwareStage stage(kStageWidth, kStageHeight);
        auto game = std::make_unique<game::bench::StartedGame>(moviePath);
        if (!game->loaded()) {
            state.SkipWithError(game->error().c_str());
            break;
        }
        stage.attach((*game)->displayList());
        (*game)->stepMs(1);

        state.PauseTiming();
        drawn = pixelsDrawn(stage.surface());
        game.reset();
        state.ResumeTiming();
    }
    state.counters["pixels_drawn"] = double(drawn);
}

void BM_HostStartToSplashFrame(benchmark::State& state)
{
    startToFirstFrame(state, GAME_MOVIE_FILE);
}
BENCHMARK(BM_HostStartToSplashFrame)->Unit(benchmark::kMillisecond);

void BM_HostStartToEmptyFrame(benchmark::State& state)
{
    startToFirstFrame(state, EMPTY_MOVIE_FILE);
}
BENCHMARK(BM_HostStartToEmptyFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
