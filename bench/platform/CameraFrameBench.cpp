// A camera driver's YUYV frame at 1280 x 720 into BGRA, beside libswscale's conversion of the same
// frame (goal: at least its speed).
#include "platform/host/av/FrameConversion.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

const std::vector<uint8_t>& yuyvFrame()
{
    static const std::vector<uint8_t> frame = [] {
        std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 2);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 2; ++x)
                bytes[size_t(y) * kWidth * 2 + size_t(x)] = uint8_t(x % 4 == 1 || x % 4 == 3 ? 64 + (x + y) % 128 : 16 + (x * 3 + y) % 219);
        return bytes;
    }();
    return frame;
}

void BM_CameraYuyvToBgra1280x720(benchmark::State& state)
{
    const std::vector<uint8_t>& yuyv = yuyvFrame();
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        platform::host::yuyvToBgra(yuyv.data(), yuyv.size(), kWidth, kHeight, kWidth * 2, bgra.data(), kWidth * 4);
        benchmark::DoNotOptimize(bgra.data());
    }
}
BENCHMARK(BM_CameraYuyvToBgra1280x720)->Unit(benchmark::kMicrosecond);

void BM_SwscaleYuyvToBgra1280x720(benchmark::State& state)
{
    const std::vector<uint8_t>& yuyv = yuyvFrame();
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUYV422, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* source[] = {yuyv.data()};
    const int sourceStride[] = {kWidth * 2};
    uint8_t* destination[] = {bgra.data()};
    const int destinationStride[] = {kWidth * 4};
    for (auto _ : state) {
        sws_scale(context, source, sourceStride, 0, kHeight, destination, destinationStride);
        benchmark::DoNotOptimize(bgra.data());
    }
    sws_freeContext(context);
}
BENCHMARK(BM_SwscaleYuyvToBgra1280x720)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
