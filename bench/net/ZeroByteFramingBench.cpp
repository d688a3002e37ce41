// Message-socket framing of one 1 MB message arriving in 1 KB packets, against memchr over the
// same bytes once: the framing scans only new bytes, so the ratio stays near 1 however large the
// message grows.
#include "net/ZeroByteFraming.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMessageBytes = 1u << 20;
constexpr uint32_t kPacketBytes = 1024;

std::vector<uint8_t> message()
{
    std::vector<uint8_t> bytes(kMessageBytes, 'x');
    bytes.back() = 0;
    return bytes;
}

void BM_FrameOneMegabyteInKilobytePackets(benchmark::State& state)
{
    const std::vector<uint8_t> source = message();
    std::vector<uint8_t> buffer;
    buffer.reserve(kMessageBytes);
    for (auto _ : state) {
        buffer.clear();
        size_t messages = 0;
        for (uint32_t offset = 0; offset < kMessageBytes; offset += kPacketBytes) {
            const uint32_t pending = uint32_t(buffer.size());
            buffer.insert(buffer.end(), source.begin() + offset, source.begin() + offset + kPacketBytes);
            const net::ZeroByteFraming::Scan scan = net::ZeroByteFraming::scan(buffer.data(), pending, kPacketBytes);
            messages += scan.messages.size();
        }
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
}
BENCHMARK(BM_FrameOneMegabyteInKilobytePackets);

void BM_MemchrOverTheSameBytes(benchmark::State& state)
{
    const std::vector<uint8_t> source = message();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memchr(source.data(), 0, source.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
}
BENCHMARK(BM_MemchrOverTheSameBytes);

} // namespace

BENCHMARK_MAIN();
