// Reassembling a packed 2048 x 2048 DXT5 level from its LZMA planes (6-byte alpha index groups and
// colour index words) against liblzma's raw decoding of the same two planes alone. The goal is at
// most 1.2 times the decoding alone.
#include "stage3d/qtf/QtfReader.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBlocks = 512 * 512;

// Index bits as an encoder leaves them: runs of equal blocks between noisy ones.
Bytes elements(size_t size, uint32_t seed)
{
    Bytes out(size);
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = (i / 64) % 3 == 0 ? uint8_t(state >> 24) : uint8_t(i * 7);
    }
    return out;
}

// Five property bytes, then the raw stream.
Bytes lzmaPlane(const Bytes& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(5 + data.size() + data.size() / 2 + 4096);
    uint32_t props = 0;
    lzma_properties_size(&props, &filters[0]);
    lzma_properties_encode(&filters[0], out.data());
    size_t written = 5;
    lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &written, out.size());
    out.resize(written);
    return out;
}

void appendLength(Bytes& body, size_t length)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        body.push_back(uint8_t(length >> shift));
}

struct Material {
    Bytes groups = lzmaPlane(elements(size_t(kBlocks) * 6, 1));
    Bytes words = lzmaPlane(elements(size_t(kBlocks) * 4, 2));
    Bytes container;

    Material()
    {
        Bytes body = {4, 11, 11, 2};
        for (int level = 0; level < 2; ++level) {
            // Level 1 is empty: the level of interest is level 0.
            appendLength(body, level == 0 ? groups.size() : 0);
            if (level == 0)
                body.insert(body.end(), groups.begin(), groups.end());
            appendLength(body, 0);
            appendLength(body, level == 0 ? words.size() : 0);
            if (level == 0)
                body.insert(body.end(), words.begin(), words.end());
            appendLength(body, 0);
            for (int block = 0; block < 6; ++block)
                appendLength(body, 0);
        }
        container = {'Q', 'T', 'F', 0, 0, 0, 0xFF, 2};
        appendLength(container, body.size());
        container.insert(container.end(), body.begin(), body.end());
    }
};

const Material& material()
{
    static const Material made;
    return made;
}

void decodeAlone(const Bytes& plane, uint8_t* out, size_t size)
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_properties_decode(&filters[0], nullptr, plane.data(), 5);
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_raw_decoder(&stream, filters);
    stream.next_in = plane.data() + 5;
    stream.avail_in = plane.size() - 5;
    stream.next_out = out;
    stream.avail_out = size;
    while (stream.avail_out > 0 && lzma_code(&stream, LZMA_RUN) == LZMA_OK && stream.avail_in > 0) {
    }
    lzma_end(&stream);
    std::free(filters[0].options);
}

void BM_ReassembleDxt5Planes(benchmark::State& state)
{
    const Bytes& container = material().container;
    for (auto _ : state) {
        stage3d::qtf::QtfReader reader(container.data(), container.size(), 50, true, 0);
        if (!reader.decode(stage3d::qtf::QtfTarget::GpuDxt))
            state.SkipWithError("the container was refused");
        benchmark::DoNotOptimize(reader.buffer());
    }
}
BENCHMARK(BM_ReassembleDxt5Planes)->Unit(benchmark::kMillisecond);

void BM_LzmaDecodeOfThePlanesAlone(benchmark::State& state)
{
    const Material& made = material();
    std::vector<uint8_t> groups(size_t(kBlocks) * 6), words(size_t(kBlocks) * 4);
    for (auto _ : state) {
        decodeAlone(made.groups, groups.data(), groups.size());
        decodeAlone(made.words, words.data(), words.size());
        benchmark::DoNotOptimize(groups.data());
        benchmark::DoNotOptimize(words.data());
    }
}
BENCHMARK(BM_LzmaDecodeOfThePlanesAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
