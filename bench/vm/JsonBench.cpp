// JSON parse and stringify of a document of about 1 MB: records with numbers, escaped and
// non-ASCII text, nested objects and arrays. RAVELMOOR_JSON_DOCUMENT names a file to use instead.
// The parse is timed beside python3's json on the very same text in the same run, python3 found on
// PATH when the benchmark runs.
#include "vm/builtin/BuiltinLoader.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/json/JsonParser.h"
#include "vm/json/JsonStringifier.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include "BenchSession.h"
#include "ReferenceProgram.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::string generatedDocument()
{
    std::string text = "[";
    for (int i = 0; text.size() < (1u << 20); ++i) {
        if (i > 0)
            text += ",";
        std::string n = std::to_string(i);
        text += "{\"id\":" + n + ",\"name\":\"item-" + n + "\",\"price\":" + std::to_string(i % 1000) + "." +
                std::to_string(10 + i % 90) + ",\"active\":" + (i % 3 ? "false" : "true") + ",\"tags\":[\"t" +
                std::to_string(i % 10) + "\",\"group-" + std::to_string(i % 7) +
                "\"],\"note\":\"line\\nwith \\\"quotes\\\" and caf\\u00e9 \xE2\x98\x83\",\"child\":{\"depth\":1,"
                "\"values\":[" + n + ",-" + n + ",0.5,1e-3],\"empty\":{},\"none\":null}}";
    }
    return text + "]";
}

// One core with the builtin classes and the document, kept for the whole run.
struct JsonWorld : benchvm::BenchSession {
    JsonWorld()
    {
        core = new benchvm::BuiltinBenchCore(collector);
        root = new gc::GCRoot(collector, &toplevel, sizeof(void*) * 3);
        tryFrame = new vm::TryFrame(core);
        core->initialize(0);
        toplevel = core->createToplevel(nullptr);
        if (const char* path = std::getenv("RAVELMOOR_JSON_DOCUMENT")) {
            std::stringstream content;
            content << std::ifstream(path, std::ios::binary).rdbuf();
            bytes = content.str();
        } else {
            bytes = generatedDocument();
        }
        byteLength = int64_t(bytes.size());
        text = core->newStringUTF8(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
        vm::JsonParser parser(toplevel, text);
        value = parser.parse();
        // The root keeps them from being traced away; a count keeps them from a zero-count reap.
        text->incrementRef();
        static_cast<vm::VMObject*>(vm::atomPointer(value))->incrementRef();
    }

    benchvm::BuiltinBenchCore* core;
    gc::GCRoot* root;
    vm::TryFrame* tryFrame;
    vm::Toplevel* toplevel = nullptr;
    vm::String* text = nullptr;
    vm::Atom value = 0;
    std::string bytes;
    int64_t byteLength = 0;
};

JsonWorld& jsonWorld()
{
    static JsonWorld* world = new JsonWorld();
    return *world;
}

double threadCpuMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// python3's json.loads of the same text: the mean thread CPU time of five parses after a first
// one, in ms; negative when python3 is missing or fails.
double pythonParseMs(const std::string& bytes)
{
    std::string python = benchvm::findOnPath("python3");
    if (python.empty())
        return -1;
    char path[] = "/tmp/ravelmoor-json-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return -1;
    bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    const char* script = "import json, sys, time\n"
                         "text = open(sys.argv[1], encoding='utf-8').read()\n"
                         "json.loads(text)\n"
                         "start = time.thread_time()\n"
                         "for _ in range(5): json.loads(text)\n"
                         "print((time.thread_time() - start) * 1000 / 5)\n";
    std::string out = written ? benchvm::runProgram(python, {"-c", script, path}) : std::string();
    unlink(path);
    double ms = -1;
    return std::sscanf(out.c_str(), "%lf", &ms) == 1 ? ms : -1;
}

void BM_JsonParse(benchmark::State& state)
{
    JsonWorld& w = jsonWorld();
    double cpuMs = 0;
    for (auto _ : state) {
        double start = threadCpuMs();
        vm::JsonParser parser(w.toplevel, w.text);
        benchmark::DoNotOptimize(parser.parse());
        cpuMs += threadCpuMs() - start;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w.byteLength);
    double ms = cpuMs / double(state.iterations());
    state.counters["vm_cpu_ms"] = ms;
    static const double python = pythonParseMs(w.bytes);
    if (python <= 0) {
        state.SetLabel("python3 not found on PATH or failed: no reference");
        return;
    }
    state.counters["python3_cpu_ms"] = python;
    state.counters["ratio_vs_python3"] = ms / python;
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

void BM_JsonStringify(benchmark::State& state)
{
    JsonWorld& w = jsonWorld();
    for (auto _ : state) {
        vm::JsonStringifier stringifier(w.toplevel, nullptr, nullptr, nullptr, w.core->emptyString());
        benchmark::DoNotOptimize(stringifier.stringify(w.value));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w.byteLength);
}
BENCHMARK(BM_JsonStringify)->Unit(benchmark::kMillisecond);

void BM_JsonStringifyIndented(benchmark::State& state)
{
    JsonWorld& w = jsonWorld();
    for (auto _ : state) {
        vm::JsonStringifier stringifier(w.toplevel, nullptr, nullptr, nullptr, w.core->internConstantString("  "));
        benchmark::DoNotOptimize(stringifier.stringify(w.value));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w.byteLength);
}
BENCHMARK(BM_JsonStringifyIndented)->Unit(benchmark::kMillisecond);

} // namespace
