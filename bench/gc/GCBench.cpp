// Allocation throughput against the C library, and incremental pause lengths on a large graph.

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/TickClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using gc::GC;

GC* makeCollector()
{
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(gc::HeapSettings());
    return new GC(gc::GCHeap::instance(), gc::CollectorSettings());
}

// A deterministic stream of sizes between 8 and 200 bytes and slot choices.
struct Mix
{
    static constexpr int kSlots = 4096;
    uint32_t state = 12345;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    size_t size() { return 8 + next() % 193; }
    int slot() { return static_cast<int>(next() % kSlots); }
};

void BM_MixedAllocFree_GC(benchmark::State& state)
{
    GC* collector = makeCollector();
    {
        gc::GCEnterScope scope(collector);
        std::vector<void*> slots(Mix::kSlots, nullptr);
        Mix mix;
        for (auto _ : state) {
            int slot = mix.slot();
            collector->free(slots[slot]);
            slots[slot] = collector->alloc(mix.size(), 0);
            benchmark::DoNotOptimize(slots[slot]);
        }
        for (void* object : slots)
            collector->free(object);
    }
    delete collector;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixedAllocFree_GC);

void BM_MixedAllocFree_Malloc(benchmark::State& state)
{
    std::vector<void*> slots(Mix::kSlots, nullptr);
    Mix mix;
    for (auto _ : state) {
        int slot = mix.slot();
        std::free(slots[slot]);
        slots[slot] = std::malloc(mix.size());
        benchmark::DoNotOptimize(slots[slot]);
    }
    for (void* object : slots)
        std::free(object);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixedAllocFree_Malloc);

struct Node : gc::GCObject
{
    Node* edges[6];
    uint64_t payload;
};

// Builds a graph of about 100 MB of 64-byte nodes, then lets the mutator's allocations drive
// collection cycles while it re-links the graph through the barriers; reports the longest pause
// of an increment and of the final marking phase with its sweep.
void BM_IncrementalSliceOn100MBGraph(benchmark::State& state)
{
    GC* collector = makeCollector();
    {
        gc::GCEnterScope scope(collector);
        constexpr size_t kNodes = (100u << 20) / 64;
        constexpr size_t kSpine = 16384;
        auto** spine = static_cast<Node**>(collector->alloc(kSpine * sizeof(Node*), GC::kContainsPointers | GC::kZero));
        gc::GCRoot root(collector, &spine, sizeof spine);
        Mix mix;
        Node* previous = nullptr;
        for (size_t i = 0; i < kNodes; ++i) {
            Node* node = new (collector) Node();
            node->payload = i;
            if (previous)
                GC::writeBarrier(collector, node, &node->edges[0], previous);
            if (i % (kNodes / kSpine) == 0)
                GC::writeBarrier(collector, spine, &spine[(i / (kNodes / kSpine)) % kSpine], node);
            else if (previous)
                GC::writeBarrier(collector, previous, &previous->edges[1 + mix.next() % 5], node);
            previous = node;
        }
        previous = nullptr;
        collector->collect();

        const double ticksPerMs = static_cast<double>(gc::platformTicksPerSecond()) / 1000.0;
        double longestIncrement = 0;
        double longestFinal = 0;
        double slices = 0;
        // One mutation: re-link two random spine entries and hang a fresh node off one of them.
        auto mutate = [&] {
            Node* from = spine[mix.next() % kSpine];
            Node* to = spine[mix.next() % kSpine];
            Node* fresh = new (collector) Node();
            if (from && to) {
                GC::writeBarrier(collector, from, &from->edges[1 + mix.next() % 5], to);
                GC::writeBarrier(collector, fresh, &fresh->edges[0], from->edges[2]);
                GC::writeBarrier(collector, from, &from->edges[2], fresh);
            }
        };
        for (auto _ : state) {
            // The allocation budget drives the collection: every mutation that runs collector work
            // is one slice; the one that ends marking is the final slice.
            while (!collector->marking())
                mutate();
            while (collector->marking()) {
                uint64_t start = gc::platformGetTicks();
                mutate();
                double millis = static_cast<double>(gc::platformGetTicks() - start) / ticksPerMs;
                if (millis < 0.05)
                    continue;
                ++slices;
                if (collector->marking())
                    longestIncrement = std::max(longestIncrement, millis);
                else
                    longestFinal = std::max(longestFinal, millis);
            }
        }
        state.counters["longest_increment_ms"] = longestIncrement;
        state.counters["longest_final_ms"] = longestFinal;
        state.counters["slices"] = slices;
        state.counters["heap_mb"] = static_cast<double>(collector->pagesHeld()) * 4096.0 / 1048576.0;
    }
    delete collector;
}
BENCHMARK(BM_IncrementalSliceOn100MBGraph)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
