// Builtin class natives against their plain equivalents: NUMERIC sort against std::sort, dense
// array push and read against std::vector<double>, and a global RegExp replace over 1 MB against
// PCRE called directly.
#include "vm/core/AtomList.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ArraySort.h"
#include "vm/objects/PcreRegex.h"
#include "vm/objects/RegExpMatcher.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include "BenchSession.h"

#include <benchmark/benchmark.h>
#include <pcre.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

class BenchCore : public vm::VMCore {
public:
    explicit BenchCore(gc::GC* collector) : vm::VMCore(collector, 0) {}
    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t) override { std::abort(); }
    [[noreturn]] void stackOverflow(vm::Toplevel*) override { std::abort(); }
};

struct Environment : benchvm::BenchSession {
    Environment()
    {
        core = new BenchCore(collector);
        core->initialize(0);
    }
    BenchCore* core;
};

Environment& environment()
{
    static Environment instance;
    return instance;
}

// A dense array outside any script class: the dense paths never consult the traits.
vm::ArrayObject* newDenseArray(uint32_t capacity)
{
    gc::GC* collector = environment().collector;
    void* memory = vm::VMObject::allocate(collector, sizeof(vm::ArrayObject), nullptr);
    return ::new (memory) vm::ArrayObject(nullptr, nullptr, capacity);
}

// A receiver over a plain vector of atoms, so that the sort itself is measured.
class AtomVector : public vm::VMObject {
public:
    vm::Atom getUintProperty(uint32_t i) override { return items[i]; }
    void setUintProperty(uint32_t i, vm::Atom value) override { items[i] = value; }
    bool delUintProperty(uint32_t) override { return true; }
    bool hasUintProperty(uint32_t i) override { return i < items.size(); }
    uint32_t getLengthProperty() override { return uint32_t(items.size()); }
    std::vector<vm::Atom> items;
};

constexpr int kSortCount = 100000;

std::vector<double> randomNumbers()
{
    std::mt19937 random(42);
    std::uniform_real_distribution<double> values(-1e6, 1e6);
    std::vector<double> numbers(kSortCount);
    for (double& n : numbers)
        n = values(random);
    return numbers;
}

void BM_SortNumericArraySort(benchmark::State& state)
{
    Environment& env = environment();
    std::vector<double> numbers = randomNumbers();
    AtomVector* receiver = new (env.collector) AtomVector();
    std::vector<vm::Atom> atoms;
    // The boxed numbers stay reachable through a collected list; the plain vectors are not scanned.
    vm::AtomList keep(env.collector, kSortCount);
    for (double n : numbers) {
        atoms.push_back(env.core->doubleToAtom(n));
        keep.add(atoms.back());
    }
    for (auto _ : state) {
        receiver->items = atoms;
        vm::ArraySort sorter(env.core, nullptr, receiver, vm::ArraySort::kNumeric, nullptr);
        benchmark::DoNotOptimize(receiver->items.data());
    }
}
BENCHMARK(BM_SortNumericArraySort)->Unit(benchmark::kMillisecond);

void BM_SortStdSort(benchmark::State& state)
{
    std::vector<double> numbers = randomNumbers();
    for (auto _ : state) {
        std::vector<double> copy = numbers;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortStdSort)->Unit(benchmark::kMillisecond);

constexpr uint32_t kPushCount = 100000;

void BM_DenseArrayPushGet(benchmark::State& state)
{
    Environment& env = environment();
    for (auto _ : state) {
        vm::ArrayObject* array = newDenseArray(0);
        for (uint32_t i = 0; i < kPushCount; ++i) {
            vm::Atom value = env.core->intToAtom(int32_t(i));
            array->push(&value, 1);
        }
        int64_t sum = 0;
        for (uint32_t i = 0; i < kPushCount; ++i)
            sum += vm::atomIntegerValue(array->getUintProperty(i));
        benchmark::DoNotOptimize(sum);
        array->setLength(0);
    }
}
BENCHMARK(BM_DenseArrayPushGet)->Unit(benchmark::kMicrosecond);

void BM_StdVectorPushGet(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> values;
        for (uint32_t i = 0; i < kPushCount; ++i)
            values.push_back(double(i));
        double sum = 0;
        for (uint32_t i = 0; i < kPushCount; ++i)
            sum += values[i];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StdVectorPushGet)->Unit(benchmark::kMicrosecond);

std::string megabyteText()
{
    std::string text;
    const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dogs ", "7 "};
    for (size_t i = 0; text.size() < (1u << 20); ++i)
        text += words[i % 9];
    return text;
}

void BM_RegExpReplace(benchmark::State& state)
{
    Environment& env = environment();
    std::string text = megabyteText();
    vm::String* subject = env.core->newStringLatin1(text.data(), int32_t(text.size()));
    vm::String* replacement = env.core->newStringLatin1("<$1>");
    vm::PcreRegex* regex = vm::PcreRegex::compile(env.collector, "(o[a-z])", vm::PcreRegex::kUtf8);
    for (auto _ : state) {
        vm::RegExpMatcher matcher(env.core, regex, subject);
        benchmark::DoNotOptimize(matcher.replace(replacement, true));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RegExpReplace)->Unit(benchmark::kMillisecond);

void BM_PcreReplaceDirect(benchmark::State& state)
{
    std::string text = megabyteText();
    const char* error = nullptr;
    int offset = 0;
    pcre* code = pcre_compile("(o[a-z])", PCRE_UTF8, &error, &offset, nullptr);
    int ovector[6];
    for (auto _ : state) {
        std::string out;
        int pos = 0;
        while (pcre_exec(code, nullptr, text.data(), int(text.size()), pos, PCRE_NO_UTF8_CHECK, ovector, 6) > 0) {
            out.append(text, size_t(pos), size_t(ovector[0] - pos));
            out += '<';
            out.append(text, size_t(ovector[2]), size_t(ovector[3] - ovector[2]));
            out += '>';
            pos = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
        }
        out.append(text, size_t(pos), std::string::npos);
        benchmark::DoNotOptimize(out.data());
    }
    pcre_free(code);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PcreReplaceDirect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
