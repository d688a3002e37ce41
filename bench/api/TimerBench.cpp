// Script timers: 1,000 setInterval(f, 0) timers fired frame after frame through the player's
// interval manager, each fire entering script, ticking the timer and calling f; against the bare
// call of the same function. The goal is a fire within 3 bare calls.
#include "bench/api/ScriptBenchSession.h"

#include <benchmark/benchmark.h>

namespace {

using bench::Session;

constexpr int kTimers = 1000;
constexpr int kFrames = 600;
constexpr uint64_t kFrameNanoseconds = 17000000;

void BM_IntervalTimerFires(benchmark::State& state)
{
    Session session;
    const vm::Atom setInterval = session.definition("skellan.utils::setInterval");
    const vm::Atom f = session.definition("skellan.utils::getTimer");
    for (int i = 0; i < kTimers; ++i) {
        vm::Atom argv[3] = {vm::kNullObjectAtom, f, session.core->intToAtom(0)};
        session.toplevel->callValue(setInterval, 2, argv);
    }
    for (auto _ : state) {
        session.clock.advance(kFrameNanoseconds);
        session.player->intervals.processAll();
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
    state.counters["ns_per_fire"] = benchmark::Counter(double(state.iterations() * kTimers),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IntervalTimerFires)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

void BM_BareClosureCall(benchmark::State& state)
{
    Session session;
    const vm::Atom f = session.definition("skellan.utils::getTimer");
    for (auto _ : state) {
        vm::Atom argv[1] = {vm::kNullObjectAtom};
        benchmark::DoNotOptimize(session.toplevel->callValue(f, 0, argv));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareClosureCall);

} // namespace

BENCHMARK_MAIN();
