#pragma once

#include "platform/host/av/CaptureDevice.h"

#include <memory>
#include <vector>

namespace platform::host {

struct DeviceProfile;

// The host's video capture devices, in their order.
class CaptureModel {
public:
    // The cameras of a device profile, each a synthetic device with the formats its kind of camera
    // offers; no hardware is touched.
    explicit CaptureModel(const DeviceProfile& profile);
    explicit CaptureModel(std::vector<std::unique_ptr<CaptureDevice>> devices) : devices_(std::move(devices)) {}

    // Made on first use: the capturing video devices of the machine, or without one the cameras
    // of the installed device profile.
    static CaptureModel& shared();

    const std::vector<std::unique_ptr<CaptureDevice>>& devices() const { return devices_; }

private:
    std::vector<std::unique_ptr<CaptureDevice>> devices_;
};

} // namespace platform::host
