// The script VM's side of the legacy member benchmark: get and set of the dynamic properties of
// a plain Object of 1,000 members, in the same order as BM_ObjectGetSet of legacy_bench, and a
// repeated get of one property. Run both programs on the same core to compare.

#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include "gc/GCRoot.h"

#include "bench/vm/BenchSession.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using vm::Atom;

constexpr int kMembers = 1000;

// One core over the builtin block and an object of kMembers dynamic properties, kept for the
// whole run; the names stay interned by the core.
struct Members : benchvm::BenchSession {
    Members()
    {
        core = new benchvm::BuiltinBenchCore(collector);
        root = new gc::GCRoot(collector, &held, sizeof held);
        try_ = new vm::TryFrame(core);
        core->initialize(0);
        held.toplevel = vm::ScriptLoader::createToplevel(core, nullptr);
        Atom receiver = vm::kUndefinedAtom;
        held.object = static_cast<vm::VMObject*>(vm::atomPointer(held.toplevel->objectClass()->construct(0, &receiver)));
        for (int i = 0; i < kMembers; ++i) {
            names.push_back(core->internStringLatin1(("member" + std::to_string(i)).c_str())->toAtom());
            held.object->setAtomProperty(names.back(), vm::integerAtom(i));
        }
    }

    struct Held {
        vm::Toplevel* toplevel = nullptr;
        vm::VMObject* object = nullptr;
    };
    benchvm::BuiltinBenchCore* core;
    gc::GCRoot* root;
    vm::TryFrame* try_;
    Held held;
    std::vector<Atom> names;
};

Members& members()
{
    static Members* m = new Members();
    return *m;
}

void BM_VMObjectGetSet(benchmark::State& state)
{
    Members& m = members();
    std::size_t next = 0;
    for (auto _ : state) {
        const Atom name = m.names[next];
        next = (next * 7 + 1) % m.names.size();
        m.held.object->setAtomProperty(name, vm::integerAtom(int64_t(next)));
        benchmark::DoNotOptimize(m.held.object->getAtomProperty(m.names[next]));
    }
}
BENCHMARK(BM_VMObjectGetSet);

void BM_VMObjectRepeatedGet(benchmark::State& state)
{
    Members& m = members();
    const Atom name = m.names[500];
    for (auto _ : state)
        benchmark::DoNotOptimize(m.held.object->getAtomProperty(name));
}
BENCHMARK(BM_VMObjectRepeatedGet);

} // namespace

BENCHMARK_MAIN();
