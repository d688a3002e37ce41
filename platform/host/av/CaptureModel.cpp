#include "platform/host/av/CaptureModel.h"

#include "platform/host/av/V4L2CaptureDevice.h"
#include "platform/host/core/DeviceProfile.h"

namespace platform::host {

CaptureModel::CaptureModel(const DeviceProfile& profile)
{
    for (const std::string& name : profile.cameras) {
        const bool front = name.find("Front") != std::string::npos;
        std::vector<CaptureMode> modes {{194, 144, 30}, {480, 360, 30}, {640, 480, 30}};
        if (!front)
            modes.push_back({1280, 720, 30});
        devices_.push_back(std::make_unique<SyntheticCaptureDevice>(name, front ? "front" : "back", std::move(modes)));
    }
}

CaptureModel& CaptureModel::shared()
{
    static CaptureModel model = [] {
        std::vector<std::unique_ptr<CaptureDevice>> devices = V4L2CaptureDevice::enumerate();
        return devices.empty() ? CaptureModel(DeviceProfile::current()) : CaptureModel(std::move(devices));
    }();
    return model;
}

} // namespace platform::host
