// The camera frame pump at 640 x 480 and 30 frames per second: each capture-thread frame goes
// through the rate gate into the back buffer, and the player takes it as the front buffer. The
// counter "percent_of_33ms" is the pump's share of one frame interval. Goal: 5 % or less.

#include <benchmark/benchmark.h>

#include "legacy/CameraCore.h"
#include "platform/host/av/CaptureDevice.h"

#include <vector>

namespace {

void BM_CameraFramePump640x480(benchmark::State& state)
{
    platform::host::CaptureDevice device("Back Camera", "back", {{640, 480, 30}});
    legacy::CameraCore core("0", &device);
    core.setMode(640, 480, 30, true);
    core.addConsumers(1);
    // The frames come from the loop below, not from the device's own thread.
    device.stop();
    std::vector<uint32_t> frame(640 * 480);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
            frame[size_t(y) * 640 + size_t(x)] = platform::host::CaptureDevice::gradientPixel(x, y, 640, 480, 0);
    int32_t timeMs = 0;
    uint64_t taken = 0;
    for (auto _ : state) {
        timeMs += 33;
        core.framePump(true, reinterpret_cast<const uint8_t*>(frame.data()), 640, 480, 640 * 4, timeMs);
        legacy::CameraCore::Frame front = core.takeFrame(taken);
        benchmark::DoNotOptimize(front.pixels);
        core.releaseFrame(front);
    }
    state.counters["percent_of_33ms"] = benchmark::Counter(double(state.iterations()) / 3000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    core.addConsumers(-1);
}
BENCHMARK(BM_CameraFramePump640x480)->Unit(benchmark::kMicrosecond);

} // namespace
