// The compiled-code path against its native counterparts: slot reads through bindings, dynamic
// properties, calls through method environments and interface slots, beside a C++ virtual call and
// std::unordered_map; and the reference workloads beside node --jitless and node running the same
// programs, node found on PATH when the benchmark runs, and with the VM sampler sampling against
// without (goal: at most 1.10 times as long), and compiled with line marks against without, once with
// no debugger (goal: at most 1.01 times as long) and once with one attached that has no breakpoints
// (goal: at most 1.5 times); and the alloc workload with memory telemetry tracing every script
// object and every collector allocation of 1024 bytes or more against without (goal: at most 1.2
// times as long).

#include "BenchprogramBenchBodies.h"
#include "BenchprogramBlock.h"
#include "BenchLineMarks.h"

#include "diagnostics/sampler/Sampler.h"
#include "diagnostics/sampler/TelemetrySampler.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "gc/ZeroCountTable.h"
#include "vm/abc/AbcParser.h"
#include "vm/abc/Multiname.h"
#include "vm/core/VMDebugger.h"
#include "vm/abc/PoolObject.h"
#include "vm/builtin/BuiltinLoader.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DefaultExecutionManager.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/InterfaceCallCache.h"
#include "vm/objects/PropertyCache.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/CollectionPolicy.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include "BenchSession.h"
#include "ReferenceProgram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>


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

    // A public name the block's pool need not hold: a dynamic property's.
    const vm::Multiname* publicName(const char* local)
    {
        auto* m = new vm::Multiname();
        toplevel->publicName(core->internConstantString(local), *m);
        return m;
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
    const vm::Multiname* extra = w.publicName("extra");
    vm::VTable* vtable = w.toplevel->vtableOfAtom(p);
    w.toplevel->setProperty(p, extra, vm::integerAtom(5), vtable);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.toplevel->getProperty(p, extra, vtable));
}
BENCHMARK(BM_DynamicPropertyGet);

// The same read as compiled code makes it, through its call site's cache.
void BM_DynamicPropertyGetCached(benchmark::State& state)
{
    World& w = world();
    Atom p = w.construct("P");
    const vm::Multiname* extra = w.publicName("extra");
    w.toplevel->setProperty(p, extra, vm::integerAtom(5), w.toplevel->vtableOfAtom(p));
    vm::MethodFrame frame;
    frame.enter(w.core, w.env);
    vm::PropertyCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(vm::aotGetPropertyCached(&frame, &cache, extra, p));
    frame.exit(w.core);
}
BENCHMARK(BM_DynamicPropertyGetCached);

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

// The same call as compiled code makes it, through its call site's cache.
void BM_InterfaceCallCached(benchmark::State& state)
{
    World& w = world();
    Atom c = w.construct("C");
    vm::MethodInfo* key = w.env->blockEnv()->pool()->methodAt(vm::BenchprogramBenchBodies::MethodId::IAdder_add);
    vm::VMObject* receiver = static_cast<vm::VMObject*>(vm::atomPointer(c));
    vm::MethodFrame frame;
    frame.enter(w.core, w.env);
    vm::InterfaceCallCache cache;
    for (auto _ : state) {
        Atom argv[3] = {c, vm::integerAtom(7), vm::integerAtom(3)};
        benchmark::DoNotOptimize(
            vm::aotInterfaceMethodEnvCached(&frame, &cache, uintptr_t(key), receiver)->invoke(2, argv));
    }
    frame.exit(w.core);
}
BENCHMARK(BM_InterfaceCallCached);

// A reap of 100,000 objects whose four slots count strings that live on, against a reap of as
// many objects of the same size whose four slots hold numbers: what releasing counted slots adds
// to a reap. Each kept string is counted by at most 200 slots, so that its count never sticks.
void BM_ReapOfObjectsWithFourSlots(benchmark::State& state)
{
    constexpr int kObjects = 100000;
    constexpr int kStrings = 2000;
    World& w = world();
    gc::GC* collector = w.core->collector();
    const bool counted = state.range(0) != 0;
    const char* names[4] = {"a", "b", "c", "d"};
    vm::String* slotNames[4];
    for (int i = 0; i < 4; ++i)
        slotNames[i] = w.core->internConstantString(names[i]);
    std::vector<vm::String*> strings(kStrings);
    gc::GCRoot keptStrings(collector, strings.data(), strings.size() * sizeof(void*));
    for (int i = 0; i < kStrings; ++i) {
        strings[size_t(i)] = w.core->newStringLatin1(("kept " + std::to_string(i)).c_str());
        strings[size_t(i)]->incrementRef();
    }
    std::vector<vm::VMObject*> objects(kObjects);
    gc::GCRoot keptObjects(collector, objects.data(), objects.size() * sizeof(void*));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kObjects; ++i) {
            auto* object = static_cast<vm::VMObject*>(vm::atomPointer(w.construct(counted ? "Held4" : "Flat4")));
            for (int s = 0; s < 4; ++s) {
                const Atom value = counted ? strings[size_t((i * 4 + s) % kStrings)]->toAtom() : w.core->doubleToAtom(1.5);
                w.toplevel->setPublicProperty(object->toAtom(), slotNames[s], value);
            }
            object->incrementRef();
            objects[size_t(i)] = object;
        }
        state.ResumeTiming();
        for (vm::VMObject* object : objects)
            object->decrementRef();
        collector->zeroCountTable().reap(false);
        state.PauseTiming();
        std::fill(objects.begin(), objects.end(), nullptr);
        state.ResumeTiming();
    }
    for (vm::String* string : strings)
        string->decrementRef();
}
BENCHMARK(BM_ReapOfObjectsWithFourSlots)->Arg(1)->Arg(0)->ArgName("counted")->Iterations(10)->Unit(benchmark::kMillisecond);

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

// Each workload runs this many rounds; a round runs the VM, node --jitless and node once each, so
// that a change in the machine's speed during the run reaches every side alike. This machine's
// cores do not run at one speed (a core's throughput can differ by 1.5x from its neighbour's, and
// which cores are slow changes over time), so one run says little: medians and minima are
// reported, and the ratios are of the medians. Pinned to one core (taskset), node runs on the
// same core as the VM, since it inherits the affinity.
constexpr int kRounds = 7;

// node, looked up on PATH when the benchmark runs; empty when there is none.
const std::string& nodePath()
{
    static const std::string path = [] {
        std::string found = benchvm::findOnPath("node");
        if (found.empty())
            std::fprintf(stderr, "node not found on PATH: the workloads run without the reference, no ratios\n");
        return found;
    }();
    return path;
}

struct Run {
    double ms = 0;
    std::string checksum;
};

// One run of node on a workload file; a run that fails or prints no "name ms checksum" line gives
// an empty checksum.
Run runNode(const std::string& node, bool jitless, const std::string& file)
{
    Run result;
    std::vector<std::string> arguments;
    if (jitless)
        arguments.push_back("--jitless");
    arguments.push_back(file);
    std::string text = benchvm::runProgram(node, arguments);
    char label[64];
    char sum[64];
    if (std::sscanf(text.c_str(), "%63s %lf %63s", label, &result.ms, sum) == 3)
        result.checksum = sum;
    return result;
}

// The times of one side's runs of a workload.
struct Times {
    std::vector<double> ms;

    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        size_t half = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
    }
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
};

// A checksum that differs from node's fails the whole run, after the remaining benchmarks.
bool checksumMismatch = false;

void failOnMismatch()
{
    if (!checksumMismatch)
        return;
    std::fflush(nullptr);
    std::fprintf(stderr, "FAILED: a workload's checksum differs from node's\n");
    std::_Exit(1);
}

void reportMismatch(benchmark::State& state, const std::string& message)
{
    std::fprintf(stderr, "CHECKSUM MISMATCH %s\n", message.c_str());
    if (!checksumMismatch)
        std::atexit(failOnMismatch);
    checksumMismatch = true;
    state.SkipWithError(message.c_str());
}

// The text of a value, each character cut to a byte.
std::string textOf(vm::VMCore* core, Atom value)
{
    vm::String* s = core->atomToString(value);
    std::string text;
    for (int32_t i = 0; i < s->length(); ++i)
        text += char(s->charAt(i));
    return text;
}

// One run of the workload's compiled body; an exception leaves the checksum empty and its text in
// error.
Run runVM(const char* workload, std::string& error)
{
    World& w = world();
    Run run;
    auto start = std::chrono::steady_clock::now();
    Atom argv[1] = {w.global->toAtom()};
    vm::TryFrame frame(w.core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        Atom result = w.toplevel->callBoundProperty(w.global->toAtom(), w.name(workload), 0, argv,
                                                    w.global->vtable(),
                                                    w.toplevel->lookupBinding(w.global->traits(), w.name(workload)));
        frame.leave();
        run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.checksum = std::to_string(vm::atomIntegerValue(result));
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        error = std::string(workload) + " threw " + textOf(w.core, w.core->currentException->value);
    }
    return run;
}

void runWorkload(benchmark::State& state, const char* workload)
{
    const std::string& node = nodePath();
    const std::string file = std::string(RAVELMOOR_BENCH_REF) + "/" + workload + ".js";
    gc::CollectionPolicy& policy = world().collector->policy();
    Times vm, jitless, jit;
    std::string checksum;
    uint32_t collections = 0;
    uint32_t increments = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            uint32_t collectionsBefore = policy.collections();
            uint32_t incrementsBefore = policy.increments();
            std::string error;
            Run run = runVM(workload, error);
            // A player leaving its collector after a script run reaps what the run left dead; the
            // session holds the collector throughout, so the round's leavings are reaped here,
            // outside the timing, as node never pays for what is live when its run ends.
            world().collector->zeroCountTable().reap(true);
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            collections += policy.collections() - collectionsBefore;
            increments += policy.increments() - incrementsBefore;
            if (round == 0)
                checksum = run.checksum;
            if (run.checksum != checksum) {
                reportMismatch(state, std::string(workload) + ": checksum " + run.checksum +
                                          " differs from the first run's " + checksum);
                return;
            }
            vm.ms.push_back(run.ms);
            if (node.empty())
                continue;
            for (bool isJitless : {true, false}) {
                Run reference = runNode(node, isJitless, file);
                if (reference.checksum.empty()) {
                    std::string message = node + (isJitless ? " --jitless " : " ") + file + " gave no result";
                    state.SkipWithError(message.c_str());
                    return;
                }
                if (reference.checksum != checksum) {
                    reportMismatch(state, std::string(workload) + ": checksum " + checksum + " differs from node's " +
                                              reference.checksum + (isJitless ? " (jitless)" : ""));
                    return;
                }
                (isJitless ? jitless : jit).ms.push_back(reference.ms);
            }
        }
        state.SetIterationTime(vm.median() / 1000);
    }
    state.counters["vm_ms"] = vm.median();
    state.counters["vm_min_ms"] = vm.min();
    state.counters["collections"] = double(collections) / kRounds;
    state.counters["increments"] = double(increments) / kRounds;
    if (node.empty()) {
        state.SetLabel("checksum " + checksum + "; node not found on PATH, no reference");
        return;
    }
    state.SetLabel("checksum " + checksum);
    state.counters["jitless_ms"] = jitless.median();
    state.counters["jitless_min_ms"] = jitless.min();
    state.counters["node_ms"] = jit.median();
    state.counters["node_min_ms"] = jit.min();
    state.counters["ratio_vs_jitless"] = vm.median() / jitless.median();
    state.counters["ratio_vs_node"] = vm.median() / jit.median();
}

void BM_WorkloadProps(benchmark::State& state) { runWorkload(state, "props"); }
void BM_WorkloadCalls(benchmark::State& state) { runWorkload(state, "calls"); }
void BM_WorkloadAlloc(benchmark::State& state) { runWorkload(state, "alloc"); }
void BM_WorkloadStrings(benchmark::State& state) { runWorkload(state, "strings"); }
void BM_WorkloadSort(benchmark::State& state) { runWorkload(state, "sort"); }
void BM_WorkloadJson(benchmark::State& state) { runWorkload(state, "json"); }
// One iteration holds all the rounds; its time is the VM's median.
BENCHMARK(BM_WorkloadProps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadCalls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadAlloc)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadStrings)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadJson)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Rounds alternate between the workload without a sampler and with one sampling every millisecond;
// the time is the sampled median.
void runSampled(benchmark::State& state, const char* workload)
{
    World& w = world();
    Times off, on;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (bool sampled : {false, true}) {
                std::unique_ptr<diag::Sampler> sampler;
                if (sampled) {
                    sampler = std::make_unique<diag::Sampler>(w.core);
                    w.core->sampler = sampler.get();
                    sampler->startSampling();
                }
                std::string error;
                const Run run = runVM(workload, error);
                if (sampled) {
                    state.counters["samples"] = double(sampler->sampleCount());
                    w.core->sampler = nullptr;
                    sampler.reset();
                }
                w.collector->zeroCountTable().reap(true);
                if (!error.empty()) {
                    state.SkipWithError(error.c_str());
                    return;
                }
                (sampled ? on : off).ms.push_back(run.ms);
            }
        }
        state.SetIterationTime(on.median() / 1000);
    }
    state.counters["off_ms"] = off.median();
    state.counters["on_ms"] = on.median();
    state.counters["ratio_sampled"] = on.median() / off.median();
}

void BM_SampledWorkloadProps(benchmark::State& state) { runSampled(state, "props"); }
void BM_SampledWorkloadCalls(benchmark::State& state) { runSampled(state, "calls"); }
void BM_SampledWorkloadAlloc(benchmark::State& state) { runSampled(state, "alloc"); }
void BM_SampledWorkloadStrings(benchmark::State& state) { runSampled(state, "strings"); }
void BM_SampledWorkloadSort(benchmark::State& state) { runSampled(state, "sort"); }
void BM_SampledWorkloadJson(benchmark::State& state) { runSampled(state, "json"); }
BENCHMARK(BM_SampledWorkloadProps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampledWorkloadCalls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampledWorkloadAlloc)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampledWorkloadStrings)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampledWorkloadSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampledWorkloadJson)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Rounds alternate between the workload without memory telemetry and with allocation traces at the
// default threshold, the records encoded by a connection with no transport (its bytes go nowhere).
void BM_TracedWorkloadAlloc(benchmark::State& state)
{
    World& w = world();
    Times off, on;
    uint64_t records = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (bool traced : {false, true}) {
                diag::Telemetry telemetry(nullptr);
                std::unique_ptr<diag::MemoryTelemetrySampler> sampler;
                if (traced) {
                    telemetry.connect(true);
                    sampler = std::make_unique<diag::MemoryTelemetrySampler>(w.core);
                    sampler->startAllocationTraces(&telemetry);
                    sampler->startAllAllocationTraces(&telemetry, diag::MemoryTelemetrySampler::kDefaultThreshold);
                }
                std::string error;
                const Run run = runVM("alloc", error);
                if (traced) {
                    sampler->flushAllocationRecords();
                    records = telemetry.bufferedBytes();
                    sampler.reset();
                }
                w.collector->zeroCountTable().reap(true);
                if (!error.empty()) {
                    state.SkipWithError(error.c_str());
                    return;
                }
                (traced ? on : off).ms.push_back(run.ms);
            }
        }
        state.SetIterationTime(on.median() / 1000);
    }
    state.counters["off_ms"] = off.median();
    state.counters["on_ms"] = on.median();
    state.counters["ratio_traced"] = on.median() / off.median();
    state.counters["unsent_bytes"] = double(records);
}
BENCHMARK(BM_TracedWorkloadAlloc)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A debugger as a connected session leaves it while no breakpoint is set: it sees every mark and
// never halts.
class IdleDebugger final : public vm::VMDebugger {
public:
    using vm::VMDebugger::VMDebugger;
    bool filterException(vm::Exception*, bool) override { return false; }
};

// Rounds run the workload without line marks, with them and no debugger, and with them and an idle
// debugger attached; the time is the median with marks and no debugger.
void runMarked(benchmark::State& state, const char* workload)
{
    World& w = world();
    enum Form { kPlain, kMarked, kAttached };
    Times times[3];
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (Form form : {kPlain, kMarked, kAttached}) {
                vm::benchLineMarks = form != kPlain;
                std::unique_ptr<IdleDebugger> debugger;
                if (form == kAttached) {
                    debugger = std::make_unique<IdleDebugger>(w.core);
                    w.core->debugger = debugger.get();
                }
                std::string error;
                const Run run = runVM(workload, error);
                w.core->debugger = nullptr;
                vm::benchLineMarks = false;
                w.collector->zeroCountTable().reap(true);
                if (!error.empty()) {
                    state.SkipWithError(error.c_str());
                    return;
                }
                times[form].ms.push_back(run.ms);
            }
        }
        state.SetIterationTime(times[kMarked].median() / 1000);
    }
    state.counters["plain_ms"] = times[kPlain].median();
    state.counters["marked_ms"] = times[kMarked].median();
    state.counters["attached_ms"] = times[kAttached].median();
    state.counters["ratio_marked"] = times[kMarked].median() / times[kPlain].median();
    state.counters["ratio_attached"] = times[kAttached].median() / times[kPlain].median();
}

void BM_MarkedWorkloadProps(benchmark::State& state) { runMarked(state, "props"); }
void BM_MarkedWorkloadCalls(benchmark::State& state) { runMarked(state, "calls"); }
void BM_MarkedWorkloadAlloc(benchmark::State& state) { runMarked(state, "alloc"); }
void BM_MarkedWorkloadStrings(benchmark::State& state) { runMarked(state, "strings"); }
void BM_MarkedWorkloadSort(benchmark::State& state) { runMarked(state, "sort"); }
void BM_MarkedWorkloadJson(benchmark::State& state) { runMarked(state, "json"); }
BENCHMARK(BM_MarkedWorkloadProps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkedWorkloadCalls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkedWorkloadAlloc)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkedWorkloadStrings)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkedWorkloadSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkedWorkloadJson)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
