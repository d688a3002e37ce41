// UTF-8 to UTF-16 and back on ASCII and on mixed text, beside glibc's iconv on the same bytes and
// memcpy of the ASCII bytes: the conversions copy ASCII straight and decode only the rest.
#include "net/text/TextConversions.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>

namespace {

std::string asciiText()
{
    std::string text;
    while (text.size() < 64 * 1024)
        text += "The quick brown fox jumps over the lazy dog. 0123456789 ";
    return text;
}

std::string mixedText()
{
    std::string text;
    while (text.size() < 64 * 1024)
        text += "caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC 100 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 plain words ";
    return text;
}

const std::string kAscii = asciiText();
const std::string kMixed = mixedText();

void ourUtf8ToUtf16(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(net::utf8ToUtf16(text));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void ourUtf16ToUtf8(benchmark::State& state, const std::string& text)
{
    std::u16string units = *net::utf8ToUtf16(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(net::utf16ToUtf8(units, false));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void iconvConvert(benchmark::State& state, const std::string& input, const char* to, const char* from, size_t outFactor, size_t bytes)
{
    iconv_t converter = iconv_open(to, from);
    std::string out(input.size() * outFactor + 16, '\0');
    for (auto _ : state) {
        char* in = const_cast<char*>(input.data());
        size_t left = input.size();
        char* dst = out.data();
        size_t room = out.size();
        iconv(converter, &in, &left, &dst, &room);
        benchmark::DoNotOptimize(dst);
    }
    iconv_close(converter);
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void iconvUtf8ToUtf16(benchmark::State& state, const std::string& text) { iconvConvert(state, text, "UTF-16LE", "UTF-8", 2, text.size()); }

void iconvUtf16ToUtf8(benchmark::State& state, const std::string& text)
{
    std::u16string units = *net::utf8ToUtf16(text);
    std::string wide(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    iconvConvert(state, wide, "UTF-8", "UTF-16LE", 2, text.size());
}

void memcpyAscii(benchmark::State& state)
{
    std::string out(kAscii.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), kAscii.data(), kAscii.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kAscii.size()));
}

} // namespace

BENCHMARK_CAPTURE(ourUtf8ToUtf16, ascii, kAscii);
BENCHMARK_CAPTURE(iconvUtf8ToUtf16, ascii, kAscii);
BENCHMARK_CAPTURE(ourUtf8ToUtf16, mixed, kMixed);
BENCHMARK_CAPTURE(iconvUtf8ToUtf16, mixed, kMixed);
BENCHMARK_CAPTURE(ourUtf16ToUtf8, ascii, kAscii);
BENCHMARK_CAPTURE(iconvUtf16ToUtf8, ascii, kAscii);
BENCHMARK_CAPTURE(ourUtf16ToUtf8, mixed, kMixed);
BENCHMARK_CAPTURE(iconvUtf16ToUtf8, mixed, kMixed);
BENCHMARK(memcpyAscii);
