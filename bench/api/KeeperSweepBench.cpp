// The pause that ends an incremental collection at the heap the game holds in its doll room: some
// 34,000 shapes that script made and dropped, beside a kept tree of a sprite over 900 shapes,
// against the same collection over as many dropped plain script objects (the collector's own cost
// for that many dead objects). The shapes are dropped as made, or, as the room drops most of
// its, after a time under a sprite. The dead trees then go in one-millisecond slices, one a frame;
// the slices needed are counted and the longest one's thread CPU time is given.
#include "bench/api/ScriptBenchSession.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/display/DisplayObject.h"
#include "gc/GCRoot.h"
#include "player/core/script/DisplayObjectKeeper.h"
#include "vm/objects/ClassClosure.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

enum class Dropped { Shapes, ShapesTakenOutOfATree, PlainObjects };

void callMethod(bench::Session& session, vm::Atom object, const char* name, vm::Atom argument)
{
    vm::Atom argv[2] = {object, argument};
    session.toplevel->callValue(session.toplevel->getPublicProperty(object, session.core->internStringLatin1(name)), 1, argv);
}

// Made in a frame of its own, so that no stack slot of the loop keeps one alive.
[[gnu::noinline]] void dropObjects(bench::Session& session, Dropped dropped)
{
    vm::ClassClosure* objectClass = session.toplevel->objectClass();
    const vm::Atom holder = dropped == Dropped::ShapesTakenOutOfATree ? construct(session, Block::ClassId::Sprite) : vm::kUndefinedAtom;
    for (int i = 0; i < kDroppedObjects; ++i) {
        if (dropped == Dropped::Shapes) {
            construct(session, Block::ClassId::Shape);
        } else if (dropped == Dropped::ShapesTakenOutOfATree) {
            const vm::Atom shape = construct(session, Block::ClassId::Shape);
            callMethod(session, holder, "addChild", shape);
            callMethod(session, holder, "removeChild", shape);
        } else {
            vm::Atom argv[1] = {objectClass->toAtom()};
            objectClass->construct(0, argv);
        }
    }
}

[[gnu::noinline]] api::DisplayObject* keptTree(bench::Session& session)
{
    auto* sprite = static_cast<api::DisplayObject*>(vm::atomPointer(construct(session, Block::ClassId::Sprite)));
    for (int i = 0; i < kKeptShapes; ++i)
        callMethod(session, sprite->toAtom(), "addChild", construct(session, Block::ClassId::Shape));
    return sprite;
}

// The iteration's time is the thread CPU time of the slice that ended marking.
void finalPause(benchmark::State& state, Dropped dropped)
{
    bench::Session session;
    gc::GC& collector = *session.collector;
    player::DisplayObjectKeeper& keeper = session.core->displayObjects();
    api::DisplayObject* kept = nullptr;
    gc::GCRoot root(&collector, &kept, sizeof kept);
    kept = keptTree(session);
    collector.collect(false);
    double slices = 0, longestSlice = 0;
    for (auto _ : state) {
        dropObjects(session, dropped);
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
        for (bool done = false; !done; ++slices) {
            const double start = threadCpuSeconds();
            done = keeper.deleteAbandonedTrees(1.0);
            longestSlice = std::max(longestSlice, threadCpuSeconds() - start);
        }
    }
    state.counters["frame_slices_per_collection"] = slices / double(state.iterations());
    state.counters["longest_frame_slice_ms"] = longestSlice * 1e3;
}

void BM_FinalPauseOverDroppedShapes(benchmark::State& state)
{
    finalPause(state, Dropped::Shapes);
}
BENCHMARK(BM_FinalPauseOverDroppedShapes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FinalPauseOverShapesDroppedOutOfATree(benchmark::State& state)
{
    finalPause(state, Dropped::ShapesTakenOutOfATree);
}
BENCHMARK(BM_FinalPauseOverShapesDroppedOutOfATree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FinalPauseOverDroppedPlainObjects(benchmark::State& state)
{
    finalPause(state, Dropped::PlainObjects);
}
BENCHMARK(BM_FinalPauseOverDroppedPlainObjects)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
