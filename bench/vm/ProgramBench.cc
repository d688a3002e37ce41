// The compiled-code path against its native counterparts: slot reads through bindings, dynamic
// properties, calls through method environments and interface slots, beside a C++ virtual call and
// std::unordered_map; and the reference workloads beside node --jitless running the same programs.

#include "BenchprogramBenchBodies.h"
#include "BenchprogramBlock.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/builtin/BuiltinLoader.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DefaultExecutionManager.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include "BenchSession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

namespace {

using vm::Atom;

// One core with the benchmark block loaded, kept for the whole run.
struct World : benchvm::BenchSession {
    World()
    {
        core = new benchvm::BuiltinBenchCore(collector);
        root = new gc::GCRoot(collector, &toplevel, sizeof(void*) * 2);
        static vm::CompiledBlockDescriptor* const digests[] = {&vm::BenchprogramBlock::descriptor, nullptr};
        vm::AbcParser::setDigestTable(digests);
        try_ = new vm::TryFrame(core);
        core->initialize(0);
        toplevel = vm::ScriptLoader::createToplevel(core, nullptr);
        vm::DomainEnv* domainEnv = vm::DomainEnv::create(core, vm::Domain::create(core, core->builtinDomain),
                                                         toplevel->builtinBlockEnv()->domainEnv());
        env = vm::ScriptLoader::handleActionBlock(vm::BenchprogramBlock::stub, 24, toplevel, domainEnv, nullptr, 0);
        global = env->ensureRun();
    }

    const vm::Multiname* name(const char* local)
    {
        vm::PoolObject* pool = env->blockEnv()->pool();
        for (uint32_t i = 1; i < pool->multinameCount(); ++i) {
            const vm::Multiname* m = env->blockEnv()->multiname(i);
            if (m->name && m->name->equalsLatin1(local))
                return m;
        }
        return nullptr;
    }

    Atom construct(const char* className)
    {
        Atom argv[1] = {global->toAtom()};
        return toplevel->constructProperty(name(className), 0, argv, global->vtable());
    }

    benchvm::BuiltinBenchCore* core;
    gc::GCRoot* root;
    vm::TryFrame* try_;
    vm::Toplevel* toplevel = nullptr;
    vm::VMObject* global = nullptr;
    vm::ScriptInitEnv* env = nullptr;
};

World& world()
{
    static World* w = new World();
    return *w;
}

void BM_SlotReadThroughBinding(benchmark::State& state)
{
    World& w = world();
    Atom p = w.construct("P");
    vm::VTable* vtable = w.toplevel->vtableOfAtom(p);
    vm::Multiname x;
    w.toplevel->publicName(w.core->internConstantString("y"), x);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.toplevel->getProperty(p, &x, vtable));
}
BENCHMARK(BM_SlotReadThroughBinding);

void BM_DynamicPropertyGet(benchmark::State& state)
{
    World& w = world();
    Atom p = w.construct("P");
    const vm::Multiname* extra = w.name("extra");
    vm::VTable* vtable = w.toplevel->vtableOfAtom(p);
    w.toplevel->setProperty(p, extra, vm::integerAtom(5), vtable);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.toplevel->getProperty(p, extra, vtable));
}
BENCHMARK(BM_DynamicPropertyGet);

void BM_MethodCallThroughMethodEnv(benchmark::State& state)
{
    World& w = world();
    Atom c = w.construct("C");
    vm::VTable* vtable = w.toplevel->vtableOfAtom(c);
    vm::MethodEnv* add = vtable->methodAt(vm::TraitsBindings::idOf(w.toplevel->lookupBinding(vtable->traits(), w.name("add"))));
    for (auto _ : state) {
        Atom argv[3] = {c, vm::integerAtom(7), vm::integerAtom(3)};
        benchmark::DoNotOptimize(add->invoke(2, argv));
    }
}
BENCHMARK(BM_MethodCallThroughMethodEnv);

void BM_InterfaceCall(benchmark::State& state)
{
    World& w = world();
    Atom c = w.construct("C");
    vm::MethodInfo* key = w.env->blockEnv()->pool()->methodAt(vm::BenchprogramBenchBodies::MethodId::IAdder_add);
    vm::VMObject* receiver = static_cast<vm::VMObject*>(vm::atomPointer(c));
    for (auto _ : state) {
        Atom argv[3] = {c, vm::integerAtom(7), vm::integerAtom(3)};
        benchmark::DoNotOptimize(receiver->vtable()->interfaceMethod(key)->invoke(2, argv));
    }
}
BENCHMARK(BM_InterfaceCall);

struct Adder {
    virtual ~Adder() = default;
    virtual int32_t add(int32_t a, int32_t b) = 0;
};
struct ConcreteAdder : Adder {
    int32_t acc = 0;
    int32_t add(int32_t a, int32_t b) override { return acc = (acc + a * b) % 65521; }
};

void BM_CppVirtualCall(benchmark::State& state)
{
    Adder* adder = new ConcreteAdder();
    benchmark::DoNotOptimize(adder);
    for (auto _ : state)
        benchmark::DoNotOptimize(adder->add(7, 3));
    delete adder;
}
BENCHMARK(BM_CppVirtualCall);

void BM_UnorderedMapGet(benchmark::State& state)
{
    std::unordered_map<std::string, int64_t> map {{"x", 1}, {"y", 2}, {"extra", 5}};
    std::string key = "extra";
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(key)->second);
}
BENCHMARK(BM_UnorderedMapGet);

// The reference interpreter's time for a workload, in milliseconds (0 when node is missing).
double referenceMilliseconds(const char* workload, std::string& checksum)
{
    static std::map<std::string, std::pair<double, std::string>> cache;
    auto found = cache.find(workload);
    if (found == cache.end()) {
        std::string command = std::string("node --jitless ") + RAVELMOOR_BENCH_REF + "/" + workload + ".js 2>/dev/null";
        double ms = 0;
        char sum[64] = {};
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char label[64];
            if (fscanf(pipe, "%63s %lf %63s", label, &ms, sum) != 3)
                ms = 0;
            pclose(pipe);
        }
        found = cache.emplace(workload, std::make_pair(ms, std::string(sum))).first;
    }
    checksum = found->second.second;
    return found->second.first;
}

void runWorkload(benchmark::State& state, const char* workload)
{
    World& w = world();
    std::string expected;
    double reference = referenceMilliseconds(workload, expected);
    Atom result = 0;
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Atom argv[1] = {w.global->toAtom()};
        vm::Multiname m;
        result = w.toplevel->callBoundProperty(w.global->toAtom(), w.name(workload), 0, argv, w.global->vtable(),
                                               w.toplevel->lookupBinding(w.global->traits(), w.name(workload)));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    double ms = total / double(state.iterations());
    state.counters["vm_ms"] = ms;
    state.counters["node_jitless_ms"] = reference;
    state.counters["ratio_vs_jitless"] = reference > 0 ? ms / reference : 0;
    std::string checksum = std::to_string(vm::atomIntegerValue(result));
    if (!expected.empty() && expected != checksum)
        state.SkipWithError(("checksum " + checksum + " differs from the reference " + expected).c_str());
}

void BM_WorkloadProps(benchmark::State& state) { runWorkload(state, "props"); }
void BM_WorkloadCalls(benchmark::State& state) { runWorkload(state, "calls"); }
void BM_WorkloadAlloc(benchmark::State& state) { runWorkload(state, "alloc"); }
BENCHMARK(BM_WorkloadProps)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadCalls)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadAlloc)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
