// The camera frame pump at 640 x 480 and 30 frames per second: each capture-thread frame is kept
// by its camera, goes through the rate gate and is copied into the back buffer, and the player
// takes it as the front buffer. The counter "percent_of_33ms" is the pump's share of one frame
// interval. Goal: 5 % or less.

#include <benchmark/benchmark.h>

#include "platform/host/av/CaptureModel.h"
#include "platform/host/testing/FedCaptureDevice.h"
#include "platform/ios/devices/PlatformCameraManager.h"

#include <vector>

namespace {

using platform::host::testing::FedCaptureDevice;

void BM_CameraFramePump640x480(benchmark::State& state)
{
    std::vector<std::unique_ptr<platform::host::CaptureDevice>> devices;
    devices.push_back(std::make_unique<FedCaptureDevice>("Back Camera", "back", std::vector<platform::host::CaptureMode> {{640, 480, 30}}));
    auto& feeder = static_cast<FedCaptureDevice&>(*devices.front());
    platform::host::CaptureModel model(std::move(devices));
    platform::PlatformCameraManager manager(model);
    legacy::CameraCore& core = manager.cameras()[0]->core();
    core.setMode(640, 480, 30, true);
    core.addConsumers(1);
    std::vector<uint32_t> frame(640 * 480);
    platform::host::SyntheticCaptureDevice::drawFrame(frame.data(), 640, 480, 0);
    int32_t timeMs = 0;
    uint64_t taken = 0;
    for (auto _ : state) {
        timeMs += 33;
        feeder.push(reinterpret_cast<const uint8_t*>(frame.data()), 640, 480, 640 * 4, timeMs);
        legacy::CameraCore::Frame front = core.takeFrame(taken);
        benchmark::DoNotOptimize(front.pixels);
        core.releaseFrame(front);
    }
    state.counters["percent_of_33ms"] = benchmark::Counter(double(state.iterations()) / 3000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    core.addConsumers(-1);
}
BENCHMARK(BM_CameraFramePump640x480)->Unit(benchmark::kMicrosecond);

} // namespace
