// Placement by depth and the calc pass over a stage of a few hundred objects.

#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace displaytest;

struct Stage {
    RecordingPlayer player;
    ScriptPlayer movie {&player};

    Stage()
    {
        player.root = &movie;
        deliver(movie, displayMovie(10).build(MovieWriter::Compression::None));
    }
    SObject* place(SObject* parent, uint16_t id, int32_t depth)
    {
        PlacementRecord record;
        record.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix;
        record.character = movie.findCharacter(id);
        record.depth = depth;
        record.matrix.tx = depth * 20;
        return player.tree.placeObject(parent, record);
    }
};

void BM_PlaceThousandObjects(benchmark::State& state)
{
    Stage stage;
    SObject* root = stage.movie.displayObject();
    for (auto _ : state) {
        for (int32_t depth = 1; depth <= 1000; ++depth)
            benchmark::DoNotOptimize(stage.place(root, 1, depth));
        state.PauseTiming();
        stage.player.tree.destroyChildren(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlaceThousandObjects)->Unit(benchmark::kMicrosecond);

// 20 sprites of 14 shapes each: 300 nodes under the movie's root object.
struct TreeStage : Stage {
    std::vector<SObject*> nodes;

    TreeStage()
    {
        SObject* root = movie.displayObject();
        for (int32_t i = 1; i <= 20; ++i) {
            SObject* clip = place(root, 5, i);
            nodes.push_back(clip);
            for (int32_t j = 1; j <= 14; ++j)
                nodes.push_back(place(clip, 1, j));
        }
        player.tree.mainList().calc();
    }
};

void BM_CalcFiftyChangedOf300(benchmark::State& state)
{
    TreeStage stage;
    DisplayList& list = stage.player.tree.mainList();
    for (auto _ : state) {
        for (size_t i = 0; i < stage.nodes.size(); i += 6)
            stage.nodes[i]->modified(SObject::Changed);
        list.renderRoot()->clearDirty();
        list.calc();
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_CalcFiftyChangedOf300)->Unit(benchmark::kMicrosecond);

int64_t visit(const SObject* node)
{
    int64_t sum = node->depth;
    for (const SObject* child = node->firstChild; child; child = child->nextSibling)
        sum += visit(child);
    return sum;
}

void BM_PlainTraversalOf300(benchmark::State& state)
{
    TreeStage stage;
    const SObject* root = stage.player.tree.mainList().root();
    for (auto _ : state)
        benchmark::DoNotOptimize(visit(root));
}
BENCHMARK(BM_PlainTraversalOf300)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
