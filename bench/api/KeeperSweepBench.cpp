// The pause that ends an incremental collection at the heap the game holds in its doll room: some
// 34,000 shapes that script made and dropped, beside a kept tree of a sprite over 900 shapes,
// against the same collection over as many dropped plain script objects (the collector's own cost
// for that many dead objects). The dead trees then go in one-millisecond slices, one a frame; the
// slices needed are counted.
#include "bench/api/ScriptBenchSession.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/display/DisplayObject.h"
#include "gc/GCRoot.h"
#include "player/core/script/DisplayObjectKeeper.h"
#include "vm/objects/ClassClosure.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

namespace {

using Block = api::PlayerApiFixtureBlock;

constexpr int kDroppedObjects = 34000;
constexpr int kKeptShapes = 900;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

vm::Atom construct(bench::Session& session, uint32_t id)
{
    vm::ClassClosure* type = session.toplevel->playerClass(int32_t(id));
    vm::Atom argv[1] = {type->toAtom()};
    return type->construct(0, argv);
}

// Made in a frame of its own, so that no stack slot of the loop keeps one alive.
[[gnu::noinline]] void dropObjects(bench::Session& session, bool shapes)
{
    vm::ClassClosure* objectClass = session.toplevel->objectClass();
    for (int i = 0; i < kDroppedObjects; ++i) {
        if (shapes) {
            construct(session, Block::ClassId::Shape);
        } else {
            vm::Atom argv[1] = {objectClass->toAtom()};
            objectClass->construct(0, argv);
        }
    }
}

[[gnu::noinline]] api::DisplayObject* keptTree(bench::Session& session)
{
    auto* sprite = static_cast<api::DisplayObject*>(vm::atomPointer(construct(session, Block::ClassId::Sprite)));
    for (int i = 0; i < kKeptShapes; ++i) {
        vm::Atom argv[2] = {sprite->toAtom(), construct(session, Block::ClassId::Shape)};
        session.toplevel->callValue(session.toplevel->getPublicProperty(sprite->toAtom(), session.core->internStringLatin1("addChild")), 1,
                                    argv);
    }
    return sprite;
}

// The iteration's time is the thread CPU time of the slice that ended marking.
void finalPause(benchmark::State& state, bool shapes)
{
    bench::Session session;
    gc::GC& collector = *session.collector;
    player::DisplayObjectKeeper& keeper = session.core->displayObjects();
    api::DisplayObject* kept = nullptr;
    gc::GCRoot root(&collector, &kept, sizeof kept);
    kept = keptTree(session);
    collector.collect(false);
    double slices = 0;
    for (auto _ : state) {
        dropObjects(session, shapes);
        // Marking starts, runs its increments and ends; only the last slice is timed.
        while (!collector.marking())
            collector.collectionWork();
        double pause = 0;
        while (collector.marking()) {
            const double start = threadCpuSeconds();
            collector.collectionWork();
            pause = threadCpuSeconds() - start;
        }
        state.SetIterationTime(pause);
        while (!keeper.deleteAbandonedTrees(1.0))
            ++slices;
        ++slices;
    }
    state.counters["frame_slices_per_collection"] = slices / double(state.iterations());
}

void BM_FinalPauseOverDroppedShapes(benchmark::State& state)
{
    finalPause(state, true);
}
BENCHMARK(BM_FinalPauseOverDroppedShapes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FinalPauseOverDroppedPlainObjects(benchmark::State& state)
{
    finalPause(state, false);
}
BENCHMARK(BM_FinalPauseOverDroppedPlainObjects)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
