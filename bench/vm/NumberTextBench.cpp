// Fixed-count number text against the standard library, and the checks that
// the fast paths of formatDouble and parseDecimal match their exact paths.
#include "vm/objects/NumberFormatter.h"
#include "vm/objects/NumberParser.h"
#include "tests/vm/support/NumberSamples.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Magnitudes from 1e-3 to 1e9, full precision, as scripts format them.
std::vector<double> ordinaryDoubles()
{
    std::mt19937_64 random(44);
    std::uniform_real_distribution<double> exponent(-3, 9);
    std::vector<double> result;
    while (result.size() < 4096)
        result.push_back(std::pow(10.0, exponent(random)));
    return result;
}

void BM_FormatDoubleFixed2(benchmark::State& state)
{
    const std::vector<double> values = ordinaryDoubles();
    char buffer[vm::kFormatDoubleBufferSize];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(vm::formatDouble(buffer, vm::DoubleFormat::Fixed, 2, values[i++ & 4095], false));
}
BENCHMARK(BM_FormatDoubleFixed2);

void BM_ToCharsFixed2(benchmark::State& state)
{
    const std::vector<double> values = ordinaryDoubles();
    char buffer[64];
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            std::to_chars(buffer, buffer + sizeof buffer, values[i++ & 4095], std::chars_format::fixed, 2).ptr);
}
BENCHMARK(BM_ToCharsFixed2);


// Two million doubles per format, every count and both fixed-rounding
// settings; reports the disagreements, and fails on any.
void BM_FastPathAgreement(benchmark::State& state)
{
    const auto mode = vm::DoubleFormat(state.range(0));
    std::mt19937_64 random(640 + state.range(0));
    char fast[vm::kFormatDoubleBufferSize];
    char exact[vm::kFormatDoubleBufferSize];
    int64_t mismatches = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2000000; ++i) {
            double x = vmtest::sampleDouble(random);
            int count = mode == vm::DoubleFormat::ToString ? 15
                                                           : int(random() % 21) + (mode == vm::DoubleFormat::Precision);
            bool compat = random() % 2;
            int fastLength = vm::formatDouble(fast, mode, count, x, compat);
            int exactLength = vm::formatDoubleExact(exact, mode, count, x, compat);
            if (fastLength != exactLength || std::memcmp(fast, exact, size_t(fastLength)) != 0) {
                if (mismatches++ < 5)
                    std::fprintf(stderr, "mode %d count %d compat %d x %a: %.*s != %.*s\n", int(mode), count,
                                 int(compat), x, fastLength, fast, exactLength, exact);
            }
        }
    }
    state.counters["mismatches"] = double(mismatches);
    if (mismatches)
        state.SkipWithError("fast path disagrees with the exact digits");
}
BENCHMARK(BM_FastPathAgreement)->ArgName("format")->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);


// Two million texts, read strictly and not; reports the disagreements, and fails on any.
void BM_ParseFastPathAgreement(benchmark::State& state)
{
    std::mt19937_64 random(641);
    int64_t mismatches = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2000000; ++i) {
            std::string s = vmtest::sampleText(random);
            vm::NumberText text = vm::NumberText::latin1(s.data(), int32_t(s.size()));
            for (bool strict : {false, true}) {
                double fast = 0;
                double exact = 0;
                bool fastRead = vm::parseDecimal(text, fast, strict, false);
                bool exactRead = vm::parseDecimalExact(text, exact, strict, false);
                if (fastRead != exactRead || std::bit_cast<uint64_t>(fast) != std::bit_cast<uint64_t>(exact)) {
                    if (mismatches++ < 5)
                        std::fprintf(stderr, "%s: %a != %a\n", s.c_str(), fast, exact);
                }
            }
        }
    }
    state.counters["mismatches"] = double(mismatches);
    if (mismatches)
        state.SkipWithError("fast path disagrees with the exact reader");
}
BENCHMARK(BM_ParseFastPathAgreement)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
