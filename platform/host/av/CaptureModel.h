#pragma once

#include "platform/host/av/CaptureDevice.h"

#include <memory>
#include <vector>

namespace platform::host {

struct DeviceProfile;

// The cameras of a device profile, in its order, each with the formats its kind of camera offers.
// No hardware is touched.
class CaptureModel {
public:
    explicit CaptureModel(const DeviceProfile& profile);

    // The model of the installed device profile, made on first use.
    static CaptureModel& shared();

    const std::vector<std::unique_ptr<CaptureDevice>>& devices() const { return devices_; }

private:
    std::vector<std::unique_ptr<CaptureDevice>> devices_;
};

} // namespace platform::host
