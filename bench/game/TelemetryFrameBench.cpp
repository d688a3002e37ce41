// A room's frame with the whole view drawn again, in the real player, with and without a telemetry
// session reporting to a socat sink over loopback: the session's update, the redrawn objects'
// regions and their spans. The goal: the difference stays within 0.2 ms of the 16.7 ms frame.
#include "bench/game/PlayedGame.h"

#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "display/DisplayList.h"
#include "platform/host/testing/LoopbackSocat.h"
#include "platform/ios/shell/SoftwareStage.h"
#include "player/core/CorePlayer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using game::bench::PlayedGame;

struct DrawnGame
{
    platform::SoftwareStage stage {1024, 768};
    PlayedGame game;

    DrawnGame()
    {
        game->layOutView(1024, 768);
        stage.useWorkerThreads(false);
        stage.attach(game->displayList());
    }
    void frame()
    {
        game->displayList().invalidateAll();
        game->stepMs(1);
    }
};

void runFrames(benchmark::State& state, DrawnGame& drawn)
{
    if (!drawn.game.ready()) {
        state.SkipWithError(drawn.game.error().c_str());
        return;
    }
    for (auto _ : state)
        drawn.frame();
}

void BM_RoomFrameWithoutTelemetry(benchmark::State& state)
{
    DrawnGame drawn;
    runFrames(state, drawn);
}
BENCHMARK(BM_RoomFrameWithoutTelemetry)->Unit(benchmark::kMillisecond);

void BM_RoomFrameWithTelemetrySession(benchmark::State& state)
{
    platform::host::testing::LoopbackSocat sink({"-u", "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", "/dev/null"});
    DrawnGame drawn;
    player::CorePlayer& player = drawn.game->player();
    diag::TelemetryConfig config;
    config.cpuCapture = true;
    auto* transport = new diag::SocketTransport(player.asyncManager(), &player, "127.0.0.1", sink.port());
    player.attachTelemetry(transport, config);
    for (int i = 0; i < 2000 && !transport->isConnected(); ++i) {
        transport->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Spans of any length, as a tool that asks for everything.
    player.telemetry()->setSpanThreshold(0);
    runFrames(state, drawn);
}
BENCHMARK(BM_RoomFrameWithTelemetrySession)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
