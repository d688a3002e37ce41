// The play area's work in the real player against the 16.7 ms frame of a 60 Hz display: a hot-spot
// tap with the step whose timer opens the view, a whole drag of an item (press, move, release, a
// player step after each) that misses, and the drop's rule test alone at a release.
#include "bench/game/PlayedGame.h"

#include <benchmark/benchmark.h>

namespace {

using game::bench::PlayedGame;
using game::testing::GameHarness;

void BM_HotSpotTransition(benchmark::State& state)
{
    PlayedGame game;
    if (!game.ready()) {
        state.SkipWithError("the game did not reach its first room");
        return;
    }
    for (auto _ : state) {
        game->call("mv1Fun", true);
        game->advanceClockMs(200);
        game->stepMs(1);
        state.PauseTiming();
        game->callWith("gotoAndStop", "main");
        game->stepMs(500);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HotSpotTransition)->Unit(benchmark::kMicrosecond);

// Nine papers in the strip and the paper board's view, where a paper dropped off its slot misses.
void enterBoard(GameHarness& game)
{
    for (int32_t paper = 1; paper <= 9; ++paper) {
        game.callWith("subtakeInv", paper);
        game.stepMs(1400);
    }
    game.callWith("gotoAndStop", "f17");
    game.callOn("door", "gotoAndStop", 1);
}

void BM_DragThatMisses(benchmark::State& state)
{
    PlayedGame game;
    if (!game.ready()) {
        state.SkipWithError("the game did not reach its first room");
        return;
    }
    enterBoard(*game);
    // Paper 1 sits in the ninth place; its slot is the first, the drop goes between slots.
    for (auto _ : state) {
        game->drag(128, 198, 425, 165);
        state.PauseTiming();
        game->stepMs(600);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DragThatMisses)->Unit(benchmark::kMicrosecond);

void BM_DropRulesAtRelease(benchmark::State& state)
{
    PlayedGame game;
    if (!game.ready()) {
        state.SkipWithError("the game did not reach its first room");
        return;
    }
    enterBoard(*game);
    game->drag(128, 198, 425, 165);
    game->stepMs(600);
    for (auto _ : state) {
        game->call("hitfunscheck", true);
        state.PauseTiming();
        game->stepMs(600);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DropRulesAtRelease)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
