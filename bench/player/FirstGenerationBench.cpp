// First-generation clip events and target paths: enter-frame clip actions of 300 clips against a
// loop that queues the same action runs directly, and the target path and path resolution of a
// clip 12 levels deep against a plain walk of its parent links.
#include "display/ActionList.h"
#include "display/ClipActions.h"
#include "display/SObject.h"
#include "legacy/ScriptObject.h"
#include "player/core/LegacyRuntime.h"
#include "tests/player/core/LegacyStageFixture.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kClips = 300;
constexpr int kDepth = 12;

// Reserved word, all flags (enter frame and mouse down), an enter-frame record, a mouse-down
// record, the end.
const uint8_t kClipActionBytes[] = {0, 0, 0x12, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0x81, 0,
                                    0x10, 0, 0, 0, 2, 0, 0, 0, 0x84, 0, 0, 0, 0, 0};

display::SecurityContext* benchContext()
{
    static int context;
    return reinterpret_cast<display::SecurityContext*>(&context);
}

void BM_ClipActionsEnterFrame(benchmark::State& state)
{
    std::vector<display::ClipActions> clips(kClips);
    for (display::ClipActions& actions : clips)
        actions.parse(kClipActionBytes, 0, sizeof kClipActionBytes, 0, 6, benchContext());
    for (auto _ : state) {
        display::ActionList list;
        for (const display::ClipActions& actions : clips)
            actions.run(display::ClipEventEnterFrame, 0, false, &list, nullptr, nullptr);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_ClipActionsEnterFrame);

void BM_DirectActionQueueLoop(benchmark::State& state)
{
    std::vector<display::ActionRecord> records(kClips);
    for (display::ActionRecord& record : records) {
        record.position = 14;
        record.length = 2;
        record.securityContext = benchContext();
    }
    for (auto _ : state) {
        display::ActionList list;
        for (const display::ActionRecord& record : records)
            list.queueActions(record);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_DirectActionQueueLoop);

struct DeepClip {
    player::testing::LegacyStageFixture stage;
    player::LegacyRuntime runtime{stage, 6};
    display::SObject* leaf = nullptr;
    std::string path;

    DeepClip()
    {
        display::SObject* clip = stage.level(0);
        for (int i = 0; i < kDepth; ++i) {
            const std::string name = "clip" + std::to_string(i);
            clip = stage.add(clip, name.c_str(), 1);
            path += (i ? "/" : "") + name;
        }
        leaf = clip;
    }
};

void BM_TargetPathCached(benchmark::State& state)
{
    DeepClip deep;
    for (auto _ : state)
        benchmark::DoNotOptimize(deep.runtime.getTargetPath(deep.leaf, '.', 0));
}
BENCHMARK(BM_TargetPathCached);

void BM_TargetPathUncached(benchmark::State& state)
{
    DeepClip deep;
    for (auto _ : state)
        benchmark::DoNotOptimize(deep.runtime.getTargetPath(deep.leaf, '.', 1));
}
BENCHMARK(BM_TargetPathUncached);

void BM_ParentLinkWalk(benchmark::State& state)
{
    DeepClip deep;
    for (auto _ : state) {
        std::string text;
        for (const display::SObject* clip = deep.leaf; clip->parent && clip->parent->parent; clip = clip->parent)
            text.insert(0, "." + clip->name);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ParentLinkWalk);

void BM_ResolveTwelveSegments(benchmark::State& state)
{
    DeepClip deep;
    const legacy::ScriptAtom start = player::LegacyRuntime::objectValue(deep.runtime.clipObject(deep.stage.level(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(deep.runtime.resolveTargetPath(start, deep.path.c_str(), 0, nullptr));
}
BENCHMARK(BM_ResolveTwelveSegments);

}  // namespace
