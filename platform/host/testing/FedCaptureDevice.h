#pragma once

#include "platform/host/av/CaptureDevice.h"

#include <cstdint>

namespace platform::host::testing {

// A capture device whose frames its owner hands in, on the owner's thread.
class FedCaptureDevice final : public CaptureDevice {
public:
    using CaptureDevice::CaptureDevice;
    bool start() override;
    void stop() override;
    void push(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow, int32_t timeMs);
};

} // namespace platform::host::testing
