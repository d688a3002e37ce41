// A pointer hit test with the touch proximity search over a 300-button room, against a plain
// walk that tests every object's device bounds for the same point.

#include "tests/display/PointerFixtures.h"

#include <benchmark/benchmark.h>

namespace {

using namespace displaytest;

struct ButtonRoom : PointerStage {
    ButtonRoom() : PointerStage("")
    {
        SCharacter* button = movie.findCharacter(4);
        for (int32_t i = 0; i < 300; ++i) {
            PlacementRecord record;
            record.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix;
            record.character = button;
            record.depth = 100 + i;
            record.matrix.tx = (i % 20) * 180;
            record.matrix.ty = (i / 20) * 240;
            player.tree.placeObject(root(), record);
        }
        list().calc();
    }
};

void BM_PointerHitTest(benchmark::State& state)
{
    ButtonRoom room;
    int32_t x = 0;
    for (auto _ : state) {
        // A new point each time: the cache never answers.
        room.list().hitCacheValid = false;
        x = (x + 7) % 190;
        benchmark::DoNotOptimize(room.list().hitTestPointer({x, 97}, 0));
    }
}
BENCHMARK(BM_PointerHitTest)->Unit(benchmark::kMicrosecond);

void BM_BruteForceBounds(benchmark::State& state)
{
    ButtonRoom room;
    int32_t x = 0;
    for (auto _ : state) {
        x = (x + 7) % 190;
        const SPOINT p {x * 4, 97 * 4};
        SObject* found = nullptr;
        for (SObject* o = room.root()->firstChild; o; o = o->nextSibling) {
            MATRIX m;
            if (!o->deviceMatrix(m))
                continue;
            const SRECT b = o->subtreeBounds(m);
            if (!b.isEmpty() && p.x >= b.xmin && p.x <= b.xmax && p.y >= b.ymin && p.y <= b.ymax)
                found = o;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BruteForceBounds)->Unit(benchmark::kMicrosecond);

} // namespace
