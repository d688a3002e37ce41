// ByteArray compression of one megabyte of text-like bytes beside the same zlib calls made directly:
// the difference is the byte array's own overhead (buffer growth, copies, memory accounting).

#include "vm/bytes/ByteArray.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

// The world of the AMF3 benchmarks.
vm::Toplevel* bytesBenchToplevel();

namespace {

constexpr uint32_t kInputSize = 1 << 20;

// Words of a small vocabulary with numbers: compresses to about a quarter, as saved game text does.
const std::vector<uint8_t>& input()
{
    static const std::vector<uint8_t> bytes = [] {
        const char* words[] = {"room", "drawer", "key", "lamp", "door", "painting", "doll", "box", "note", "chair"};
        std::vector<uint8_t> out;
        uint32_t seed = 12345;
        while (out.size() < kInputSize) {
            seed = seed * 1103515245u + 12345u;
            std::string item = std::string(words[(seed >> 16) % 10]) + " " + std::to_string((seed >> 8) % 1000) + "; ";
            out.insert(out.end(), item.begin(), item.end());
        }
        out.resize(kInputSize);
        return out;
    }();
    return bytes;
}

std::vector<uint8_t> deflateDirect(const std::vector<uint8_t>& source)
{
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&stream, uLong(source.size())));
    stream.next_in = const_cast<Bytef*>(source.data());
    stream.avail_in = uInt(source.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void BM_ByteArrayCompressZlib(benchmark::State& state)
{
    vm::ByteArray array(bytesBenchToplevel());
    for (auto _ : state) {
        array.clear();
        array.write(input().data(), kInputSize);
        array.compress(vm::ByteArray::kZlib);
        benchmark::DoNotOptimize(array.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kInputSize);
    state.counters["compressed_bytes"] = array.length();
}
BENCHMARK(BM_ByteArrayCompressZlib)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflateDirect(benchmark::State& state)
{
    size_t length = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out = deflateDirect(input());
        length = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kInputSize);
    state.counters["compressed_bytes"] = double(length);
}
BENCHMARK(BM_ZlibDeflateDirect)->Unit(benchmark::kMillisecond);

void BM_ByteArrayUncompressZlib(benchmark::State& state)
{
    std::vector<uint8_t> compressed = deflateDirect(input());
    vm::ByteArray array(bytesBenchToplevel());
    for (auto _ : state) {
        array.clear();
        array.write(compressed.data(), uint32_t(compressed.size()));
        array.uncompress(vm::ByteArray::kZlib);
        benchmark::DoNotOptimize(array.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kInputSize);
}
BENCHMARK(BM_ByteArrayUncompressZlib)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateDirect(benchmark::State& state)
{
    std::vector<uint8_t> compressed = deflateDirect(input());
    for (auto _ : state) {
        // Like the byte array, the inflater does not know the size in advance.
        std::vector<uint8_t> out(compressed.size() * 2);
        z_stream stream {};
        inflateInit2(&stream, 15);
        stream.next_in = compressed.data();
        stream.avail_in = uInt(compressed.size());
        int result = Z_OK;
        while (result == Z_OK) {
            if (stream.total_out == out.size())
                out.resize(out.size() * 2);
            stream.next_out = out.data() + stream.total_out;
            stream.avail_out = uInt(out.size() - stream.total_out);
            result = inflate(&stream, Z_NO_FLUSH);
        }
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kInputSize);
}
BENCHMARK(BM_ZlibInflateDirect)->Unit(benchmark::kMillisecond);

} // namespace
