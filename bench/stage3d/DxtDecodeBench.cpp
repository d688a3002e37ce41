// DXT1 and DXT5 levels of 2048 x 2048 decoded in software to BGRA texels, against ImageMagick's DDS
// decoder reading the same blocks (MagickWand, one thread). The goal is at least its speed.
#include "stage3d/qtf/QtfBlockDecoder.h"

#include <wand/MagickWand.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kEdge = 2048;
constexpr size_t kBlocks = size_t(kEdge / 4) * (kEdge / 4);

// Blocks of varied endpoints and indices; about half the DXT1 ones take the three-colour mode.
Bytes blocks(size_t blockBytes, uint32_t seed)
{
    Bytes out(kBlocks * blockBytes);
    uint32_t state = seed;
    for (uint8_t& byte : out) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return out;
}

void putWord(Bytes& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A DDS file of one level holding the blocks.
Bytes ddsFile(const Bytes& data, const char* fourCC)
{
    Bytes out(128 + data.size(), 0);
    std::memcpy(out.data(), "DDS ", 4);
    putWord(out, 4, 124);
    putWord(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
    putWord(out, 12, kEdge);
    putWord(out, 16, kEdge);
    putWord(out, 20, uint32_t(data.size()));
    putWord(out, 76, 32);
    putWord(out, 80, 0x4);
    std::memcpy(&out[84], fourCC, 4);
    putWord(out, 108, 0x1000);
    std::memcpy(&out[128], data.data(), data.size());
    return out;
}

struct Material {
    Bytes dxt1 = blocks(8, 1);
    Bytes dxt5 = blocks(16, 2);
    Bytes dxt1File = ddsFile(dxt1, "DXT1");
    Bytes dxt5File = ddsFile(dxt5, "DXT5");
};

const Material& material()
{
    static const Material made;
    return made;
}

void decodeInSoftware(benchmark::State& state, bool alpha)
{
    const Bytes& data = alpha ? material().dxt5 : material().dxt1;
    Bytes texels(size_t(kEdge) * kEdge * 4);
    for (auto _ : state) {
        (alpha ? stage3d::qtf::decodeDxt5 : stage3d::qtf::decodeDxt1)(data.data(), kEdge, kEdge, texels.data());
        benchmark::DoNotOptimize(texels.data());
    }
}

void decodeWithImageMagick(benchmark::State& state, bool alpha)
{
    const Bytes& file = alpha ? material().dxt5File : material().dxt1File;
    MagickWandGenesis();
    MagickSetResourceLimit(ThreadResource, 1);
    MagickWand* wand = NewMagickWand();
    for (auto _ : state) {
        if (MagickReadImageBlob(wand, file.data(), file.size()) != MagickTrue)
            state.SkipWithError("ImageMagick refused the DDS file");
        benchmark::DoNotOptimize(wand);
        ClearMagickWand(wand);
    }
    DestroyMagickWand(wand);
    MagickWandTerminus();
}

void BM_Dxt1Decode(benchmark::State& state)
{
    decodeInSoftware(state, false);
}
BENCHMARK(BM_Dxt1Decode)->Unit(benchmark::kMillisecond);

void BM_Dxt1ImageMagickDds(benchmark::State& state)
{
    decodeWithImageMagick(state, false);
}
BENCHMARK(BM_Dxt1ImageMagickDds)->Unit(benchmark::kMillisecond);

void BM_Dxt5Decode(benchmark::State& state)
{
    decodeInSoftware(state, true);
}
BENCHMARK(BM_Dxt5Decode)->Unit(benchmark::kMillisecond);

void BM_Dxt5ImageMagickDds(benchmark::State& state)
{
    decodeWithImageMagick(state, true);
}
BENCHMARK(BM_Dxt5ImageMagickDds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
