#pragma once

#include "platform/host/av/CaptureDevice.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform::host {

struct DeviceProfile;

// The host's video capture devices, in their order. A device stays alive while a user holds it,
// after a rescan no longer lists it.
class CaptureModel {
public:
    using Devices = std::vector<std::shared_ptr<CaptureDevice>>;
    using Enumerator = std::function<Devices()>;

    // The cameras of a device profile, each a synthetic device with the formats its kind of camera
    // offers; no hardware is touched, and a rescan finds them again.
    explicit CaptureModel(const DeviceProfile& profile);
    // A fixed list.
    explicit CaptureModel(std::vector<std::unique_ptr<CaptureDevice>> devices);
    // The devices the enumerator answers, now and at each rescan.
    explicit CaptureModel(Enumerator enumerate);

    // Made on first use: the capturing video devices of the machine, or without one the cameras
    // of the installed device profile.
    static CaptureModel& shared();

    const Devices& devices() const { return devices_; }
    // Lists the devices again.
    void rescan();

private:
    Enumerator enumerate_;
    Devices devices_;
};

} // namespace platform::host
