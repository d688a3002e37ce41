// Interpreted byte code (a script initializer without a compiled body) beside node --jitless running
// the same program, node found on PATH when the benchmark runs (goal: at most 1.5 times as long):
// an integer loop, a dynamic property of a plain object, and arithmetic on doubles.

#include "Assembler.h"
#include "BenchSession.h"
#include "ReferenceProgram.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include "gc/GCRoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vm::Atom;

// Locals: 1 the result, 2 the counter, 3 an object. Ints: 1 the iteration count, 2 a 16-bit mask.
// Doubles: 1 the start, 2 the factor, 3 the step, 4 the checksum's scale. Names: 1 the public "x".
struct Program {
    const char* name;
    const char* code;
    const char* script;
};

const Program kPrograms[] = {
    {"loop",
     "pushbyte 0; setlocal1; pushbyte 0; setlocal2; jump C; "
     "L: label; getlocal1; getlocal2; pushbyte 7; multiply_i; add_i; pushint 2; bitand; setlocal1; inclocal_i 2; "
     "C: getlocal2; pushint 1; iflt L; getlocal1; returnvalue",
     "let s = 0; for (let i = 0; i < N; i++) s = (s + i * 7) & 65535; return s;"},
    {"props",
     "newobject 0; setlocal3; getlocal3; pushbyte 0; setproperty 1; pushbyte 0; setlocal2; jump C; "
     "L: label; getlocal3; getlocal3; getproperty 1; getlocal2; add; pushint 2; bitand; setproperty 1; inclocal_i 2; "
     "C: getlocal2; pushint 1; iflt L; getlocal3; getproperty 1; returnvalue",
     "const o = {}; o.x = 0; for (let i = 0; i < N; i++) o.x = (o.x + i) & 65535; return o.x;"},
    {"doubles",
     "pushdouble 1; setlocal1; pushbyte 0; setlocal2; jump C; "
     "L: label; getlocal1; pushdouble 2; multiply; pushdouble 3; add; setlocal1; inclocal_i 2; "
     "C: getlocal2; pushint 1; iflt L; getlocal1; pushdouble 4; multiply; convert_i; returnvalue",
     "let x = 0.5; for (let i = 0; i < N; i++) x = x * 0.999999 + 0.25; return (x * 1000) | 0;"},
};

constexpr int32_t kIterations = 5000000;
// Rounds alternate the VM and node, so that a change in the machine's speed reaches both alike.
constexpr int kRounds = 5;

struct Interpreted : benchvm::BenchSession {
    Interpreted()
    {
        core = new benchvm::BuiltinBenchCore(collector);
        root = new gc::GCRoot(collector, &toplevel, sizeof(void*) * 3);
        try_ = new vm::TryFrame(core);
        core->initialize(0);
        toplevel = vm::ScriptLoader::createToplevel(core, nullptr);
        domainEnv = vm::DomainEnv::create(core, vm::Domain::create(core, core->builtinDomain),
                                          toplevel->builtinBlockEnv()->domainEnv());
    }

    // The program's script initializer, verified; its block's bytes stay with the session.
    vm::ScriptInitEnv* load(const Program& program)
    {
        exectest::BlockPools pools;
        pools.ints = {kIterations, 65535};
        pools.doubles = {0.5, 0.999999, 0.25, 1000};
        pools.strings = {"x"};
        pools.publicNames = {2};
        blocks.push_back(exectest::scriptBlock(pools, 0, 0, exectest::methodBody(0, 8, 4, 0, 4, program.code)));
        const std::vector<uint8_t>& bytes = blocks.back();
        static const vm::NativeMethodEntry none[] = {{nullptr, 0, nullptr, -1}};
        vm::BlockNatives natives(core, nullptr, nullptr, 0, 0);
        natives.fillMethods(none);
        vm::PoolObject* pool = vm::AbcParser::decode(core, bytes.data(), uint32_t(bytes.size()), toplevel,
                                                     domainEnv->domain(), &natives, 0);
        vm::ScriptInitEnv* env = vm::ScriptLoader::prepareScripts(toplevel, vm::BlockEnv::create(pool, nullptr, domainEnv));
        global = env->initScript();
        vm::Interpreter::verifyMethod(env->method(), toplevel, env->blockEnv());
        return env;
    }

    benchvm::BuiltinBenchCore* core;
    gc::GCRoot* root;
    vm::TryFrame* try_;
    vm::Toplevel* toplevel = nullptr;
    vm::DomainEnv* domainEnv = nullptr;
    vm::VMObject* global = nullptr;
    std::vector<std::vector<uint8_t>> blocks;
};

Interpreted& session()
{
    static Interpreted* s = new Interpreted();
    return *s;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

struct Scratch {
    std::string directory;
    Scratch()
    {
        char pattern[] = "/tmp/interpreter-bench-XXXXXX";
        directory = mkdtemp(pattern);
    }
    ~Scratch() { std::filesystem::remove_all(directory); }
};

// The program's script, printing "name ms checksum".
std::string writeScript(const Scratch& scratch, const Program& program)
{
    std::string path = scratch.directory + "/" + program.name + ".js";
    std::ofstream out(path);
    out << "const N = " << kIterations << ";\n"
        << "const t0 = process.hrtime.bigint();\n"
        << "const sum = (() => { " << program.script << " })();\n"
        << "const ms = Number(process.hrtime.bigint() - t0) / 1e6;\n"
        << "console.log(`" << program.name << " ${ms.toFixed(1)} ${sum}`);\n";
    return path;
}

void runInterpreted(benchmark::State& state, const Program& program)
{
    Interpreted& s = session();
    vm::ScriptInitEnv* env = s.load(program);
    static const std::string node = benchvm::findOnPath("node");
    Scratch scratch;
    const std::string script = writeScript(scratch, program);
    std::vector<double> vm, jitless;
    std::string checksum;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Atom argv[1] = {s.global->toAtom()};
            vm::TryFrame frame(s.core);
            frame.catchAction = vm::TryFrame::kCatchHere;
            auto start = std::chrono::steady_clock::now();
            try {
                Atom result = vm::Interpreter::interpret(env, 0, argv);
                frame.leave();
                vm.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                checksum = std::to_string(vm::atomIntegerValue(result));
            } catch (const vm::ScriptUnwind&) {
                frame.beginCatch();
                state.SkipWithError("the program threw");
                return;
            }
            s.collector->zeroCountTable().reap(true);
            if (node.empty())
                continue;
            std::string text = benchvm::runProgram(node, {"--jitless", script});
            char label[64];
            char sum[64];
            double ms = 0;
            if (std::sscanf(text.c_str(), "%63s %lf %63s", label, &ms, sum) != 3 || checksum != sum) {
                std::string message = std::string(program.name) + ": checksum " + checksum + ", node --jitless gave " + text;
                state.SkipWithError(message.c_str());
                return;
            }
            jitless.push_back(ms);
        }
        state.SetIterationTime(median(vm) / 1000);
    }
    state.counters["vm_ms"] = median(vm);
    if (node.empty()) {
        state.SetLabel("checksum " + checksum + "; node not found on PATH, no reference");
        return;
    }
    state.SetLabel("checksum " + checksum);
    state.counters["jitless_ms"] = median(jitless);
    state.counters["ratio_vs_jitless"] = median(vm) / median(jitless);
}

void BM_InterpretedLoop(benchmark::State& state) { runInterpreted(state, kPrograms[0]); }
void BM_InterpretedProps(benchmark::State& state) { runInterpreted(state, kPrograms[1]); }
void BM_InterpretedDoubles(benchmark::State& state) { runInterpreted(state, kPrograms[2]); }
// One iteration holds all the rounds; its time is the VM's median.
BENCHMARK(BM_InterpretedLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpretedProps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpretedDoubles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
