#include "platform/host/testing/FedCaptureDevice.h"

namespace platform::host::testing {

bool FedCaptureDevice::start()
{
    running_ = true;
    return true;
}

void FedCaptureDevice::stop()
{
    running_ = false;
}

void FedCaptureDevice::push(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow, int32_t timeMs)
{
    deliver(bgra, width, height, bytesPerRow, timeMs);
}

} // namespace platform::host::testing
