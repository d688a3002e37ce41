// Driver frames of any size, line length and body through the conversions into BGRA, and any
// BGRA frame through a camera's copy into its core's buffer: nothing is read or written past
// either buffer.
#include "platform/host/av/CaptureModel.h"
#include "platform/host/av/V4L2CaptureDevice.h"
#include "platform/host/testing/FedCaptureDevice.h"
#include "platform/ios/devices/PlatformCameraManager.h"

#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using platform::host::testing::FedCaptureDevice;

uint16_t word(const uint8_t* data)
{
    return uint16_t(data[0] | data[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 11)
        return 0;
    const uint32_t format = data[0] & 1 ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    const int32_t width = word(data + 1) % 512, height = word(data + 3) % 512, bytesPerLine = word(data + 5) % 4096;
    const int32_t captureWidth = 1 + word(data + 7) % 256, captureHeight = 1 + word(data + 9) % 256;
    const uint8_t* body = data + 11;
    const size_t bodySize = size - 11;
    // The driver's buffer is exactly as long as it says it is used.
    const std::vector<uint8_t> buffer(body, body + bodySize);
    std::vector<uint8_t> bgra;
    if (platform::host::V4L2CaptureDevice::convertFrame({width, height, 30, format}, bytesPerLine, buffer.data(), buffer.size(), bgra) && bgra.empty())
        __builtin_trap();

    static platform::host::CaptureModel model([] {
        std::vector<std::unique_ptr<platform::host::CaptureDevice>> devices;
        devices.push_back(std::make_unique<FedCaptureDevice>("Fuzz", "back", std::vector<platform::host::CaptureMode> {{640, 480, 30}}));
        return devices;
    }());
    static platform::PlatformCameraManager manager(model);
    platform::PlatformCamera& camera = *manager.cameras()[0];
    camera.core().setMode(captureWidth, captureHeight, 30, data[0] & 2);
    camera.core().addConsumers(1);
    // A frame row as long as the body allows: the camera reads rows of bytesPerLine.
    if (width > 0 && height > 0 && bytesPerLine >= width * 4 && bodySize >= size_t(bytesPerLine) * size_t(height))
        static_cast<FedCaptureDevice&>(camera.device()).push(buffer.data(), width, height, bytesPerLine, 0);
    uint64_t taken = 0;
    camera.core().releaseFrame(camera.core().takeFrame(taken));
    camera.core().addConsumers(-1);
    return 0;
}
