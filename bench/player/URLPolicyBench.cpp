// One URL policy check as a load or navigation pays it: scheme scan, script-URL test, resolution
// against the content, port table and sandbox rules.
#include "player/core/ASyncManager.h"
#include "tests/player/core/HeadlessPlayer.h"
#include "tests/player/core/RecordingNetwork.h"
#include "tests/player/core/TableContexts.h"

#include <benchmark/benchmark.h>

namespace {

void BM_UrlPolicyCheck(benchmark::State& state)
{
    player::ASyncManager manager;
    player::testing::HeadlessPlayer player(manager, nullptr);
    player::testing::RecordingNetwork network;
    player::SecurityContext& content = player::testing::tableContext("http://site.test/games/room.swf");
    player.network = &network;
    const std::string url = "http://cdn.site.test:8080/assets/level2.swf?v=3";
    for (auto _ : state) {
        int32_t result = player.checkUrlSchemePolicy(url, &content, player::CorePlayer::policyMovie, false);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_UrlPolicyCheck);

} // namespace
