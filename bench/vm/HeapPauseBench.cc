// Pauses of incremental collections over a live graph of script objects (plain objects with
// dynamic properties, arrays and strings, every one with a destructor) that the program keeps
// re-linking while the graph is marked.

#include "vm/core/AtomObject.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"

#include "../gc/CollectionSlices.h"
#include "BenchSession.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using vm::Atom;
using vm::VMObject;

struct Roots {
    vm::Toplevel* toplevel = nullptr;
    vm::ArrayObject* spine = nullptr;
    // The property names: the intern table alone holds its strings weakly.
    vm::String* names[5] = {};
};

// One core over the builtin block, kept for the whole run.
struct ScriptHeap : benchvm::BenchSession {
    ScriptHeap()
    {
        core = new benchvm::BuiltinBenchCore(collector);
        root = new gc::GCRoot(collector, &roots, sizeof roots);
        try_ = new vm::TryFrame(core);
        core->initialize(0);
        roots.toplevel = vm::ScriptLoader::createToplevel(core, nullptr);
        const char* texts[5] = {"next", "link", "side", "name", "items"};
        for (int i = 0; i < 5; ++i)
            roots.names[i] = core->internStringLatin1(texts[i]);
        next = roots.names[0]->toAtom();
        link = roots.names[1]->toAtom();
        side = roots.names[2]->toAtom();
        name = roots.names[3]->toAtom();
        items = roots.names[4]->toAtom();
    }

    vm::ArrayObject* newArray()
    {
        return static_cast<vm::ArrayClass*>(roots.toplevel->getClass(vm::kClassArray))->newArray(0);
    }

    // A plain object with a fresh name, and for every third an array of three numbers.
    VMObject* newNode(uint32_t choice)
    {
        vm::ClassClosure* objectClass = roots.toplevel->objectClass();
        VMObject* node = VMObject::create(objectClass->instanceVTable(), objectClass->prototype());
        char text[32];
        int length = std::snprintf(text, sizeof text, "node-%u-of-the-graph", choice);
        node->setAtomProperty(name, core->newStringLatin1(text, length)->toAtom());
        if (choice % 3 == 0) {
            vm::ArrayObject* array = newArray();
            for (uint32_t i = 0; i < 3; ++i)
                array->setUintProperty(i, vm::integerAtom(choice + i));
            node->setAtomProperty(items, array->toAtom());
        }
        return node;
    }

    benchvm::BuiltinBenchCore* core;
    gc::GCRoot* root;
    vm::TryFrame* try_;
    Roots roots;
    Atom next, link, side, name, items;
};

ScriptHeap& scriptHeap()
{
    static ScriptHeap* heap = new ScriptHeap();
    return *heap;
}

uint32_t nextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Builds a graph of the given megabytes held by one rooted spine of 16,384 entries, every node
// linked to the one before, then re-links two random nodes and hangs a fresh node on a side chain
// that the re-linking cuts now and then, so that the live graph keeps its size.
void BM_ScriptHeapPauses(benchmark::State& state)
{
    ScriptHeap& heap = scriptHeap();
    gc::GC* collector = heap.collector;
    constexpr uint32_t kSpine = 16384;
    const uint64_t liveBytes = static_cast<uint64_t>(state.range(0)) << 20;
    collector->collect();
    const uint64_t baseBytes = collector->pagesHeld() * 4096;
    gc::GC::writeBarrierRCNoContainer(&heap.roots.spine, heap.newArray());
    uint32_t random = 12345;
    VMObject* previous = nullptr;
    for (uint32_t i = 0;; ++i) {
        VMObject* node = heap.newNode(i);
        if (previous)
            node->setAtomProperty(heap.next, previous->toAtom());
        heap.roots.spine->setUintProperty(i % kSpine, node->toAtom());
        previous = node;
        if (i % 1024 == 0 && collector->pagesHeld() * 4096 >= baseBytes + liveBytes)
            break;
    }
    previous = nullptr;
    collector->collect();

    auto mutate = [&] {
        VMObject* from = vm::objectOrNull(heap.roots.spine->getUintProperty(nextRandom(random) % kSpine));
        VMObject* to = vm::objectOrNull(heap.roots.spine->getUintProperty(nextRandom(random) % kSpine));
        VMObject* fresh = heap.newNode(nextRandom(random));
        if (from && to) {
            from->setAtomProperty(nextRandom(random) % 2 ? heap.link : heap.side, to->toAtom());
            fresh->setAtomProperty(heap.side, from->getAtomProperty(heap.side));
            from->setAtomProperty(heap.side, fresh->toAtom());
        }
    };
    benchgc::timeCollectionSlices(state, collector, mutate);
    gc::RCObject::clearSlot(&heap.roots.spine);
    collector->collect();
}
BENCHMARK(BM_ScriptHeapPauses)->ArgName("mb")->Arg(10)->Arg(50)->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
