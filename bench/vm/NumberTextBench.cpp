// The checks that the fast paths of formatDouble and parseDecimal match their exact paths, on two
// million samples each.
#include "vm/objects/NumberFormatter.h"
#include "vm/objects/NumberParser.h"
#include "tests/vm/support/NumberSamples.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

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
