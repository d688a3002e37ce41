// AMF3 encoding and decoding of an object graph of about one megabyte: records with integers,
// doubles, repeated and distinct strings, a nested object and a small array each.

#include "vm/abc/AbcParser.h"
#include "vm/builtin/BuiltinLoader.h"
#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/ByteArray.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DefaultExecutionManager.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include "BenchSession.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using vm::Atom;

// One core over the builtin block and the graph, kept for the whole run.
struct BytesWorld : benchvm::BenchSession {
    BytesWorld()
    {
        core = new benchvm::BuiltinBenchCore(collector);
        root = new gc::GCRoot(collector, &roots, sizeof(roots));
        tryFrame = new vm::TryFrame(core);
        core->initialize(0);
        roots.toplevel = vm::ScriptLoader::createToplevel(core, nullptr);
    }

    benchvm::BuiltinBenchCore* core;
    gc::GCRoot* root;
    vm::TryFrame* tryFrame;
    struct {
        vm::Toplevel* toplevel = nullptr;
        vm::VMObject* graph = nullptr;
    } roots;
};

BytesWorld& bytesWorld()
{
    static BytesWorld* world = new BytesWorld();
    return *world;
}

constexpr int kRecordCount = 12000;

vm::VMObject* buildGraph(BytesWorld& world)
{
    vm::Toplevel* toplevel = world.roots.toplevel;
    vm::VMCore* core = world.core;
    auto* arrayClass = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::ClassClosure* objectClass = toplevel->objectClass();
    vm::ArrayObject* records = arrayClass->newArray(kRecordCount);
    const char* kinds[] = {"chair", "lamp", "key", "drawer", "painting", "doll", "box", "note"};
    for (int i = 0; i < kRecordCount; ++i) {
        vm::VMObject* record = objectClass->newInstance();
        auto set = [&](vm::VMObject* object, const char* name, Atom value) {
            toplevel->setPublicProperty(object->toAtom(), core->internConstantString(name), value);
        };
        set(record, "id", core->intToAtom(i));
        set(record, "kind", core->internConstantString(kinds[i % 8])->toAtom());
        std::string label = "room " + std::to_string(i / 40) + " item " + std::to_string(i);
        set(record, "label", core->newStringLatin1(label.c_str())->toAtom());
        set(record, "weight", core->doubleToAtom(i * 0.37 + 0.5));
        set(record, "found", (i & 1) ? vm::kTrueAtom : vm::kFalseAtom);
        vm::VMObject* position = objectClass->newInstance();
        set(position, "x", core->doubleToAtom(i % 640 + 0.25));
        set(position, "y", core->intToAtom(i % 480));
        set(record, "position", position->toAtom());
        Atom tags[] = {core->intToAtom(i % 7), core->internConstantString(kinds[(i + 3) % 8])->toAtom()};
        set(record, "tags", arrayClass->newArrayFromValues(tags, 2)->toAtom());
        records->setUintProperty(uint32_t(i), record->toAtom());
    }
    return records;
}

Atom graph()
{
    BytesWorld& world = bytesWorld();
    if (!world.roots.graph) {
        world.roots.graph = buildGraph(world);
        // Counted objects that only a root reaches would be reclaimed with the zero-count table.
        world.roots.graph->incrementRef();
    }
    return world.roots.graph->toAtom();
}

std::vector<uint8_t> encodedGraph()
{
    vm::Toplevel* toplevel = bytesWorld().roots.toplevel;
    vm::ByteArray out(toplevel);
    vm::Amf3Writer writer(toplevel, out);
    writer.writeValue(graph());
    return std::vector<uint8_t>(out.data(), out.data() + out.length());
}

void BM_Amf3WriteGraph(benchmark::State& state)
{
    vm::Toplevel* toplevel = bytesWorld().roots.toplevel;
    Atom root = graph();
    uint32_t length = 0;
    for (auto _ : state) {
        vm::ByteArray out(toplevel);
        vm::Amf3Writer writer(toplevel, out);
        writer.writeValue(root);
        length = out.length();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * length);
    state.counters["encoded_bytes"] = length;
}
BENCHMARK(BM_Amf3WriteGraph)->Unit(benchmark::kMillisecond);

void BM_Amf3ReadGraph(benchmark::State& state)
{
    vm::Toplevel* toplevel = bytesWorld().roots.toplevel;
    std::vector<uint8_t> bytes = encodedGraph();
    vm::ByteArray in(toplevel);
    in.write(bytes.data(), uint32_t(bytes.size()));
    for (auto _ : state) {
        in.setPosition(0);
        vm::Amf3Reader reader(toplevel, in);
        benchmark::DoNotOptimize(reader.readValue());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Amf3ReadGraph)->Unit(benchmark::kMillisecond);

} // namespace

// The byte-array benchmarks run in the same world.
vm::Toplevel* bytesBenchToplevel()
{
    return bytesWorld().roots.toplevel;
}
