// Fixed-count number text against the standard library, and the checks that
// the fast paths of formatDouble and parseDecimal match their exact paths.
#include "vm/objects/NumberFormatter.h"
#include "vm/objects/NumberParser.h"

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

// Doubles where digit choices are close: every exponent, subnormals, large
// integers (ties between shortest candidates), short decimals and binary
// fractions (ties when rounding fixed counts), and neighbours of powers of ten.
double sampleDouble(std::mt19937_64& random)
{
    double x = 0;
    switch (random() % 6) {
    case 0:
        do
            x = std::bit_cast<double>(random());
        while (!std::isfinite(x));
        return x;
    case 1:
        x = std::bit_cast<double>(random() % (uint64_t(1) << 52) + 1);
        break;
    case 2:
        x = std::ldexp(double(random() >> 11), int(random() % 80) - 10);
        break;
    case 3: {
        char text[48];
        std::snprintf(text, sizeof text, "%llue%d", (unsigned long long)(random() % 1000000000000ull),
                      int(random() % 50) - 30);
        x = std::strtod(text, nullptr);
        break;
    }
    case 4:
        x = std::ldexp(double(2 * (random() % 1000000) + 1), -int(random() % 30) - 1);
        break;
    default:
        x = std::nextafter(std::pow(10.0, int(random() % 600) - 300), random() % 2 ? 0.0 : 1e308);
        break;
    }
    return random() % 2 ? -x : x;
}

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
            double x = sampleDouble(random);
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

// Digit runs with dots anywhere and exponents past the range, or points
// halfway between neighbouring doubles and just beside them.
std::string sampleText(std::mt19937_64& random)
{
    std::string s;
    if (random() % 2) {
        int digits = int(random() % 60) + 1;
        int dot = int(random() % uint64_t(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == dot || random() % 50 == 0)
                s += '.';
            s += char('0' + random() % 10);
        }
        if (random() % 2)
            s.append(random() % 2 ? "e" : "E-").append(std::to_string(random() % 700));
        return s;
    }
    char buffer[160];
    double x = std::ldexp(double((random() >> 11) | (uint64_t(1) << 52)), int(random() % 2000) - 1100);
    long double midpoint = ((long double)x + std::nextafter(x, 1e308)) / 2;
    int nudge = int(random() % 3) - 1;
    midpoint = std::nextafter(midpoint, midpoint + nudge);
    return std::string(buffer, size_t(std::snprintf(buffer, sizeof buffer, "%.120Le", midpoint)));
}

// Two million texts, read strictly and not; reports the disagreements, and fails on any.
void BM_ParseFastPathAgreement(benchmark::State& state)
{
    std::mt19937_64 random(641);
    int64_t mismatches = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2000000; ++i) {
            std::string s = sampleText(random);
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
