// String building, interning and number text against the standard library.
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NumberFormatter.h"
#include "vm/objects/NumberParser.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include "BenchSession.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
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

// One heap, collector and core for the whole run, entered by the main thread.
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

constexpr int kMegabyte = 1 << 20;

void BM_StringAppendOneChar(benchmark::State& state)
{
    vm::VMCore* core = environment().core;
    for (auto _ : state) {
        vm::String* s = core->emptyString();
        for (int i = 0; i < kMegabyte; ++i) {
            char c = char('a' + (i & 15));
            s = vm::String::appendChars(s, &c, 1, vm::String::k8);
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMegabyte);
}
BENCHMARK(BM_StringAppendOneChar)->Unit(benchmark::kMillisecond);

// A new string object per step, dropped at once and reaped: the floor under any append that makes a
// new string for each character.
void BM_StringCreateAndReap(benchmark::State& state)
{
    vm::VMCore* core = environment().core;
    static const char text[] = "a";
    for (auto _ : state) {
        for (int i = 0; i < kMegabyte; ++i)
            benchmark::DoNotOptimize(vm::String::createStatic(core->collector(), text, 1, vm::String::k8, true));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMegabyte);
}
BENCHMARK(BM_StringCreateAndReap)->Unit(benchmark::kMillisecond);

void BM_StdStringPushBack(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < kMegabyte; ++i)
            s.push_back(char('a' + (i & 15)));
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMegabyte);
}
BENCHMARK(BM_StdStringPushBack)->Unit(benchmark::kMillisecond);

std::vector<std::string> names()
{
    std::vector<std::string> result;
    for (int i = 0; i < 4096; ++i)
        result.push_back("name_" + std::to_string(i * 7919));
    return result;
}

void BM_InternLookup(benchmark::State& state)
{
    vm::VMCore* core = environment().core;
    static const std::vector<std::string> keys = names();
    for (const std::string& key : keys)
        core->internStringLatin1(key.c_str(), int32_t(key.size()))->incrementRef();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& key = keys[i++ & 4095];
        benchmark::DoNotOptimize(core->internStringLatin1(key.data(), int32_t(key.size())));
    }
}
BENCHMARK(BM_InternLookup);

void BM_UnorderedSetLookup(benchmark::State& state)
{
    static const std::vector<std::string> keys = names();
    std::unordered_set<std::string_view> set;
    for (const std::string& key : keys)
        set.insert(key);
    size_t i = 0;
    for (auto _ : state) {
        const std::string& key = keys[i++ & 4095];
        benchmark::DoNotOptimize(set.find(std::string_view(key)));
    }
}
BENCHMARK(BM_UnorderedSetLookup);

// Decimal text of counters as scripts make it, each string dropped at once.
void BM_IntToString(benchmark::State& state)
{
    vm::VMCore* core = environment().core;
    int32_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(core->intToString(i++ & 0xFFFFF));
}
BENCHMARK(BM_IntToString);

// Random bit patterns: every exponent, mostly far from 1.
std::vector<double> anyDoubles()
{
    std::mt19937_64 random(42);
    std::vector<double> result;
    while (result.size() < 4096) {
        double x = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFull);
        if (std::isfinite(x))
            result.push_back(x);
    }
    return result;
}

// The numbers scripts print: magnitudes from 1e-3 to 1e9, full precision.
std::vector<double> ordinaryDoubles()
{
    std::mt19937_64 random(43);
    std::uniform_real_distribution<double> exponent(-3, 9);
    std::vector<double> result;
    while (result.size() < 4096)
        result.push_back(std::pow(10.0, exponent(random)));
    return result;
}

std::vector<double> doubles(bool ordinary)
{
    return ordinary ? ordinaryDoubles() : anyDoubles();
}

void BM_FormatDouble(benchmark::State& state)
{
    const std::vector<double> values = doubles(state.range(0));
    char buffer[vm::kFormatDoubleBufferSize];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(vm::formatDouble(buffer, vm::DoubleFormat::ToString, 15, values[i++ & 4095], false));
}
BENCHMARK(BM_FormatDouble)->ArgName("ordinary")->Arg(0)->Arg(1);

void BM_ToChars(benchmark::State& state)
{
    const std::vector<double> values = doubles(state.range(0));
    char buffer[64];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, values[i++ & 4095]).ptr);
}
BENCHMARK(BM_ToChars)->ArgName("ordinary")->Arg(0)->Arg(1);

// Digits to a count: toFixed(2), and toPrecision(6), where toFixed's binary path does not reach.
struct CountedFormat {
    vm::DoubleFormat format;
    std::chars_format charsFormat;
    int digits;
};
constexpr CountedFormat kCountedFormats[] = {
    {vm::DoubleFormat::Fixed, std::chars_format::fixed, 2},
    {vm::DoubleFormat::Precision, std::chars_format::general, 6},
};

void BM_FormatDoubleCounted(benchmark::State& state)
{
    const CountedFormat& counted = kCountedFormats[state.range(0)];
    const std::vector<double> values = ordinaryDoubles();
    char buffer[vm::kFormatDoubleBufferSize];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(vm::formatDouble(buffer, counted.format, counted.digits, values[i++ & 4095], false));
}
BENCHMARK(BM_FormatDoubleCounted)->ArgName("precision6")->Arg(0)->Arg(1);

void BM_ToCharsCounted(benchmark::State& state)
{
    const CountedFormat& counted = kCountedFormats[state.range(0)];
    const std::vector<double> values = ordinaryDoubles();
    char buffer[64];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            std::to_chars(buffer, buffer + sizeof buffer, values[i++ & 4095], counted.charsFormat, counted.digits).ptr);
}
BENCHMARK(BM_ToCharsCounted)->ArgName("precision6")->Arg(0)->Arg(1);

std::vector<std::string> texts(bool ordinary)
{
    std::vector<std::string> result;
    char buffer[64];
    for (double x : doubles(ordinary)) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
        result.emplace_back(buffer, end);
    }
    return result;
}

void BM_StringToNumber(benchmark::State& state)
{
    const std::vector<std::string> values = texts(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = values[i++ & 4095];
        benchmark::DoNotOptimize(vm::stringToNumber(vm::NumberText::latin1(text.data(), int32_t(text.size())), true));
    }
}
BENCHMARK(BM_StringToNumber)->ArgName("ordinary")->Arg(0)->Arg(1);

void BM_FromChars(benchmark::State& state)
{
    const std::vector<std::string> values = texts(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = values[i++ & 4095];
        double value = 0;
        benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), value).ptr);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_FromChars)->ArgName("ordinary")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
