// A 4096-frame stereo block of a 440 Hz tone through the catch-up time scaler at n = 16, beside
// sox's tempo effect by the same factor on the same tone. Sox runs over 256 such blocks at once,
// so its start-up is spread thin, and reports its time per block.
#include "media/sound/TimeScaleFilter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFrames = 4096;
// Stereo, 16-bit, 44.1 kHz, uncompressed.
constexpr uint32_t kFormat = 0x01 | 0x02 | (3 << 2) | (3 << 4);

std::vector<int16_t> stereoTone(int32_t frames)
{
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (int32_t i = 0; i < frames; ++i)
        samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = int16_t(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    return samples;
}

void BM_TimeScalerStereoBlock(benchmark::State& state)
{
    media::TimeScaleFilter filter;
    const std::vector<int16_t> tone = stereoTone(kFrames);
    // Room for the block and what the scaler may hold over.
    std::vector<int16_t> block(tone.size() * 2);
    for (auto _ : state) {
        std::copy(tone.begin(), tone.end(), block.begin());
        benchmark::DoNotOptimize(filter.filterSamples(block.data(), kFrames, 16, int32_t(block.size() * 2), kFormat));
    }
}
BENCHMARK(BM_TimeScalerStereoBlock)->Unit(benchmark::kMicrosecond);

void BM_SoxTempoStereoBlock(benchmark::State& state)
{
    constexpr int kBlocks = 256;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("catchup-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string tone = (folder / "tone.wav").string();
    const std::string make = "sox -n -r 44100 -c 2 -b 16 " + tone + " synth " +
                             std::to_string(kBlocks * kFrames) + "s sine 440";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("sox could not make the tone");
        return;
    }
    const std::string scale = "sox " + tone + " " + (folder / "scaled.wav").string() + " tempo 1.0667";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(scale.c_str()) != 0) {
            state.SkipWithError("sox tempo failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kBlocks);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SoxTempoStereoBlock)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
