// Allocation throughput against the C library and of counted objects, and the pauses of
// incremental collections on live graphs that the mutator keeps re-linking while they are marked.

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCHeap.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/RCObject.h"

#include "CollectionSlices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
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
        // The frees keep the budget level, so no collection is due; one that ran all the same (a
        // memory-status request) must not free what only this unscanned vector holds, or later
        // frees would hit reused memory. The counter shows whether one ran.
        gc::GCRoot root(collector, slots.data(), slots.size() * sizeof(void*));
        const uint32_t collectionsBefore = collector->policy().collections();
        Mix mix;
        for (auto _ : state) {
            int slot = mix.slot();
            collector->free(slots[slot]);
            // Kept by a read-only barrier: the read-write form on the slot itself lets the
            // compiler keep the new pointer in a copy and never store it once the allocator is
            // inlined, which leaks every object.
            void* object = collector->alloc(mix.size(), 0);
            benchmark::DoNotOptimize(static_cast<const void*>(object));
            slots[slot] = object;
        }
        state.counters["collections"] = collector->policy().collections() - collectionsBefore;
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
        void* object = std::malloc(mix.size());
        benchmark::DoNotOptimize(static_cast<const void*>(object));
        slots[slot] = object;
    }
    for (void* object : slots)
        std::free(object);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixedAllocFree_Malloc);

// What a script's short-lived objects cost the heap: counted objects that nothing stores, each
// entered in the zero-count table by its constructor and freed by the reap that a full table
// block brings on (stack scan included), as the VM's alloc workload makes them.
struct CountedNode : gc::RCObject
{
    void* slots[3] = {};
    int64_t value = 0;
};

void BM_CountedAllocReap(benchmark::State& state)
{
    GC* collector = makeCollector();
    {
        gc::GCEnterScope scope(collector);
        int64_t i = 0;
        for (auto _ : state) {
            auto* node = new (collector) CountedNode();
            node->value = ++i;
            benchmark::DoNotOptimize(static_cast<const void*>(node));
        }
    }
    delete collector;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountedAllocReap);

// Graph nodes of three sizes, so that several size classes are marked and swept. Every kind
// keeps its edges after one leading word. Script heaps are mostly objects with destructors: the
// second and third kind of each graph have those.
template <int Edges>
struct PlainNode : gc::GCObject
{
    uint64_t payload;
    void* edges[Edges];
};

template <int Edges>
struct FinalizedNode : gc::GCFinalizedObject
{
    void* edges[Edges];
    ~FinalizedNode() override { benchmark::DoNotOptimize(edges[0]); }
};

// A native table that names some nodes from outside the heap. Until such a node's destructor
// takes it out, the table could hand the dead node back to the program: the destructor must run
// in the collector's pause.
constexpr uint32_t kRegistrySlots = 1 << 16;
void* registry[kRegistrySlots];

template <int Edges>
struct RegisteredNode : gc::GCFinalizedObject
{
    void* edges[Edges];
    uint32_t slot;
    explicit RegisteredNode(uint32_t choice) : edges{}, slot(choice % kRegistrySlots) { registry[slot] = this; }
    ~RegisteredNode() override
    {
        if (registry[slot] == this)
            registry[slot] = nullptr;
    }
};

// How a graph's nodes with destructors are finalized:
// - kNone: no node has one;
// - kAsTheVMDoes: as the VM's classes are. A destructor that only drops counts and frees what
//   its object owns runs after the pause; the classes that native tables name finalize in the
//   pause, and are a few in a hundred of the VM's dead objects with destructors. Here one node
//   with a destructor in 16 is named by the native table;
// - kLazily: every one after the pause;
// - kAllInPause: every one in the pause, which no VM heap does: the pause then grows by a
//   destructor's cost (a cache miss or two) for each of the hundreds of thousands of such nodes
//   that die in a cycle, so this case shows that cost and lies outside the pause goal.
enum Finalization { kNone, kAsTheVMDoes, kLazily, kAllInPause };

template <int Edges>
void* newFinalizedNode(GC* collector, uint32_t choice, Finalization finalization)
{
    if (finalization == kAllInPause)
        return new (collector) FinalizedNode<Edges>();
    if (finalization == kAsTheVMDoes && (choice / 3) % 16 == 0)
        return new (collector) RegisteredNode<Edges>(choice);
    return new (collector, GC::kContainsPointers | GC::kFinalizeLazily) FinalizedNode<Edges>();
}

constexpr int kMaxEdges = 13;
constexpr size_t kLargestNode = sizeof(FinalizedNode<kMaxEdges>);

void* newNode(GC* collector, uint32_t choice, Finalization finalization)
{
    switch (choice % 3) {
    case 0:
        return new (collector) PlainNode<3>();
    case 1:
        return finalization != kNone ? newFinalizedNode<6>(collector, choice, finalization)
                                     : new (collector) PlainNode<6>();
    default:
        return finalization != kNone ? newFinalizedNode<kMaxEdges>(collector, choice, finalization)
                                     : new (collector) PlainNode<kMaxEdges>();
    }
}

void** edgesOf(void* node) { return reinterpret_cast<void**>(static_cast<char*>(node) + sizeof(void*)); }

// Builds a live graph of the given megabytes under one rooted spine, then lets the mutator's
// allocations drive collection cycles while it re-links the graph through the barriers.
void BM_CollectionPauses(benchmark::State& state)
{
    const size_t liveBytes = static_cast<size_t>(state.range(0)) << 20;
    const auto finalized = static_cast<Finalization>(state.range(1));
    GC* collector = makeCollector();
    {
        gc::GCEnterScope scope(collector);
        constexpr size_t kSpine = 16384;
        auto** spine = static_cast<void**>(collector->alloc(kSpine * sizeof(void*), GC::kContainsPointers | GC::kZero));
        gc::GCRoot root(collector, &spine, sizeof spine);
        Mix mix;
        const size_t averageNode = (sizeof(PlainNode<3>) + sizeof(FinalizedNode<6>) + kLargestNode) / 3;
        const size_t nodes = liveBytes / averageNode;
        void* previous = nullptr;
        for (size_t i = 0; i < nodes; ++i) {
            void* node = newNode(collector, static_cast<uint32_t>(i), finalized);
            if (previous)
                GC::writeBarrier(collector, node, &edgesOf(node)[0], previous);
            if (i % (nodes / kSpine) == 0)
                GC::writeBarrier(collector, spine, &spine[(i / (nodes / kSpine)) % kSpine], node);
            else if (previous)
                GC::writeBarrier(collector, previous, &edgesOf(previous)[1 + mix.next() % 2], node);
            previous = node;
        }
        previous = nullptr;
        collector->collect();

        // Re-link two random spine entries and hang a fresh node off one of them.
        auto mutate = [&] {
            void* from = spine[mix.next() % kSpine];
            void* to = spine[mix.next() % kSpine];
            void* fresh = newNode(collector, mix.next(), finalized);
            if (from && to) {
                GC::writeBarrier(collector, from, &edgesOf(from)[1 + mix.next() % 2], to);
                GC::writeBarrier(collector, fresh, &edgesOf(fresh)[0], edgesOf(from)[2]);
                GC::writeBarrier(collector, from, &edgesOf(from)[2], fresh);
            }
        };
        benchgc::timeCollectionSlices(state, collector, mutate);
    }
    delete collector;
}
BENCHMARK(BM_CollectionPauses)->ArgsProduct({{10, 50}, {kNone, kAsTheVMDoes, kLazily, kAllInPause}})->ArgNames({"mb", "finalized"})->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
