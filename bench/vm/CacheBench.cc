// Dense elements as compiled code reaches them, beside std::vector doing the same work: an Array
// and a Vector.<int> filled by single pushes and read back through their element entries, and
// in-place stores into both.

#include "vm/core/MethodFrame.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/AotElements.h"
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

// Fills a new object by single pushes, then reads every element back through the entry.
template <class Object, class New, class Push, class Read>
void timePushGet(benchmark::State& state, New make, Push push, Read read)
{
    vm::MethodFrame frame;
    for (auto _ : state) {
        Object* object = make();
        for (uint32_t i = 0; i < kCount; ++i)
            push(&frame, i, object);
        int64_t sum = 0;
        for (uint32_t i = 0; i < kCount; ++i)
            sum += read(&frame, i, object);
        benchmark::DoNotOptimize(sum);
    }
}

// Stores over elements that exist: no growth, the length guard checked per store.
template <class Object, class Store>
void timeStoresInPlace(benchmark::State& state, Object* object, Store store)
{
    for (uint32_t i = 0; i < kCount; ++i) {
        Atom zero = vm::integerAtom(0);
        object->push(&zero, 1);
    }
    gc::GCRoot keep(elements().collector, &object, sizeof object);
    vm::MethodFrame frame;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCount; ++i)
            store(&frame, i, object);
        benchmark::DoNotOptimize(object);
    }
}

void BM_ArrayPushGet(benchmark::State& state)
{
    timePushGet<vm::ArrayObject>(
        state, [] { return elements().newArray(); },
        [](vm::MethodFrame* frame, uint32_t i, vm::ArrayObject* array) {
            vm::aotPushArrayElement(frame, array, vm::integerAtom(i));
        },
        [](vm::MethodFrame* frame, uint32_t i, vm::ArrayObject* array) {
            return vm::atomIntegerValue(vm::aotGetArrayElement(frame, i, array));
        });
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
    timePushGet<vm::IntVectorObject>(
        state, [] { return elements().newIntVector(); },
        [](vm::MethodFrame* frame, uint32_t i, vm::IntVectorObject* vector) {
            vm::aotPushIntVectorElement(frame, vector, int32_t(i));
        },
        [](vm::MethodFrame* frame, uint32_t i, vm::IntVectorObject* vector) {
            return vm::aotGetIntVectorElementUnsigned(frame, i, vector);
        });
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

void BM_ArraySetInPlace(benchmark::State& state)
{
    timeStoresInPlace(state, elements().newArray(), [](vm::MethodFrame* frame, uint32_t i, vm::ArrayObject* array) {
        vm::aotSetArrayElement(frame, i, array, vm::integerAtom(i));
    });
}
BENCHMARK(BM_ArraySetInPlace)->Unit(benchmark::kMicrosecond);

void BM_IntVectorSetInPlace(benchmark::State& state)
{
    timeStoresInPlace(state, elements().newIntVector(),
                      [](vm::MethodFrame* frame, uint32_t i, vm::IntVectorObject* vector) {
                          vm::aotSetIntVectorElement(frame, i, vector, int32_t(i));
                      });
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
