// The frame step with no frame due against a bare clock read, and a small movie from its bytes
// to its first frame (goal: well under 300 ms).
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "display/ScriptPlayer.h"
#include "platform/host/core/Clock.h"
#include "platform/ios/app/RootMovie.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/core/TimerRecord.h"
#include "tools/moviewriter/MovieScript.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

class QuietTimer final : public player::TimerRecord
{
public:
    QuietTimer(player::CorePlayer* player, double interval) : TimerRecord(true, player, nullptr, interval) {}
    void fire() override { benchmark::DoNotOptimize(++fires); }
    int64_t fires = 0;
};

struct HeapForBench
{
    HeapForBench()
    {
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
    }
    ~HeapForBench() { gc::GCHeap::destroy(); }
};

// The budget of a 60 Hz step is 16.7 ms; a step without a frame should cost well under 1 % of it.
void BM_DoPlayWithNoFrameDue(benchmark::State& state)
{
    HeapForBench heap;
    player::ASyncManager async;
    platform::CTPlayer player(async, nullptr);
    // A frame a minute: no step of the run finds one due.
    player.framePeriodMs = 60000;
    player.movieStarted = true;
    player.reportSwfStart();
    // Timers quicker than the frames: every step looks at each of them, one a second fires.
    for (int64_t i = 0; i < state.range(0); ++i) {
        double id = 0;
        player.intervals.addTimer(new QuietTimer(&player, 1000), id);
    }
    for (auto _ : state)
        player.doPlay(1);
    state.SetLabel(std::to_string(player.intervals.timerCount()) + " timers");
}
BENCHMARK(BM_DoPlayWithNoFrameDue)->Arg(0)->Arg(100)->Arg(1000);

void BM_BareClockRead(benchmark::State& state)
{
    platform::host::Clock& clock = platform::host::Clock::current();
    for (auto _ : state)
        benchmark::DoNotOptimize(clock.monotonicNanoseconds());
}
BENCHMARK(BM_BareClockRead);

const char* const kSmallMovie = R"(version 10
stage 200 150
rate 24
shape square
  fill solid #ff0000
  use fill0 1
  move 0 0
  line 400 0
  line 0 400
  line -400 0
  line 0 -400
end
sprite spinner frames 2
  place square 1 at 0 0
  showframe
  modify 1 at 100 0
  showframe
end
place square 1 at 0 2000
place spinner 2 at 200 200
showframe
place spinner 3 at 2000 200
showframe
)";

void BM_StartToFirstFrame(benchmark::State& state)
{
    HeapForBench heap;
    tools::MovieWriter writer;
    tools::MovieWriter::Compression compression = tools::MovieWriter::Compression::None;
    std::string error;
    if (!tools::MovieScript::parse(kSmallMovie, writer, compression, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<uint8_t> bytes = writer.build(compression);
    for (auto _ : state) {
        player::ASyncManager async;
        platform::CTPlayer player(async, nullptr);
        display::ScriptPlayer* root = platform::RootMovie::load(player, bytes, "small.mov", error);
        if (!root) {
            state.SkipWithError(error.c_str());
            return;
        }
        player.doPlay(1);
        benchmark::DoNotOptimize(root->currentFrame());
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
