// Dense elements as compiled code reaches them, beside std::vector doing the same work: an Array
// filled by its push and read through the element entry, a Vector.<int> filled by its push and read
// through its typed entry, and in-place stores into both.

#include "vm/core/MethodFrame.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/IntVectorObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/types/Toplevel.h"

#include "gc/GCRoot.h"

#include "BenchSession.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using vm::Atom;

// One core over the builtin block, kept for the whole run.
struct Elements : benchvm::BenchSession {
    Elements()
    {
        core = new benchvm::BuiltinBenchCore(collector);
        root = new gc::GCRoot(collector, &toplevel, sizeof(void*));
        try_ = new vm::TryFrame(core);
        core->initialize(0);
        toplevel = vm::ScriptLoader::createToplevel(core, nullptr);
    }

    vm::ArrayObject* newArray() { return static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray(0); }
    vm::IntVectorObject* newIntVector()
    {
        auto* vectorClass = static_cast<vm::TypedVectorClass*>(toplevel->getClass(vm::kClassVectorInt));
        return static_cast<vm::IntVectorObject*>(vectorClass->newVector(0));
    }

    benchvm::BuiltinBenchCore* core;
    gc::GCRoot* root;
    vm::TryFrame* try_;
    vm::Toplevel* toplevel = nullptr;
};

Elements& elements()
{
    static Elements* e = new Elements();
    return *e;
}

constexpr uint32_t kCount = 100000;

void BM_ArrayPushGet(benchmark::State& state)
{
    Elements& e = elements();
    vm::MethodFrame frame;
    for (auto _ : state) {
        vm::ArrayObject* array = e.newArray();
        for (uint32_t i = 0; i < kCount; ++i) {
            Atom value = vm::integerAtom(i);
            array->push(&value, 1);
        }
        int64_t sum = 0;
        for (uint32_t i = 0; i < kCount; ++i)
            sum += vm::atomIntegerValue(vm::aotGetUintPropertyOnObject(&frame, i, array));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ArrayPushGet)->Unit(benchmark::kMicrosecond);

void BM_StdVectorOfAtomsPushGet(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Atom> values;
        for (uint32_t i = 0; i < kCount; ++i)
            values.push_back(vm::integerAtom(i));
        int64_t sum = 0;
        for (uint32_t i = 0; i < kCount; ++i)
            sum += vm::atomIntegerValue(values[i]);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StdVectorOfAtomsPushGet)->Unit(benchmark::kMicrosecond);

void BM_IntVectorPushGet(benchmark::State& state)
{
    Elements& e = elements();
    vm::MethodFrame frame;
    for (auto _ : state) {
        vm::IntVectorObject* vector = e.newIntVector();
        for (uint32_t i = 0; i < kCount; ++i) {
            Atom value = vm::integerAtom(i);
            vector->push(&value, 1);
        }
        int64_t sum = 0;
        for (uint32_t i = 0; i < kCount; ++i)
            sum += vm::aotGetIntVectorElementUnsigned(&frame, i, vector);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_IntVectorPushGet)->Unit(benchmark::kMicrosecond);

void BM_StdVectorOfIntsPushGet(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<int32_t> values;
        for (uint32_t i = 0; i < kCount; ++i)
            values.push_back(int32_t(i));
        int64_t sum = 0;
        for (uint32_t i = 0; i < kCount; ++i)
            sum += values[i];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StdVectorOfIntsPushGet)->Unit(benchmark::kMicrosecond);

// Stores over elements that exist: no growth, the length guard checked per store.
void BM_ArraySetInPlace(benchmark::State& state)
{
    Elements& e = elements();
    vm::MethodFrame frame;
    vm::ArrayObject* array = e.newArray();
    for (uint32_t i = 0; i < kCount; ++i) {
        Atom value = vm::integerAtom(0);
        array->push(&value, 1);
    }
    gc::GCRoot keep(e.collector, &array, sizeof array);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCount; ++i)
            vm::aotSetUintPropertyOnObject(&frame, i, array, vm::integerAtom(i));
        benchmark::DoNotOptimize(array);
    }
}
BENCHMARK(BM_ArraySetInPlace)->Unit(benchmark::kMicrosecond);

void BM_IntVectorSetInPlace(benchmark::State& state)
{
    Elements& e = elements();
    vm::MethodFrame frame;
    vm::IntVectorObject* vector = e.newIntVector();
    for (uint32_t i = 0; i < kCount; ++i) {
        Atom value = vm::integerAtom(0);
        vector->push(&value, 1);
    }
    gc::GCRoot keep(e.collector, &vector, sizeof vector);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCount; ++i)
            vm::aotSetIntVectorElement(&frame, i, vector, int32_t(i));
        benchmark::DoNotOptimize(vector);
    }
}
BENCHMARK(BM_IntVectorSetInPlace)->Unit(benchmark::kMicrosecond);

void BM_StdVectorSetInPlace(benchmark::State& state)
{
    std::vector<Atom> values(kCount);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCount; ++i)
            values[i] = vm::integerAtom(i);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StdVectorSetInPlace)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
