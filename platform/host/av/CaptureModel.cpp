#include "platform/host/av/CaptureModel.h"

#include "platform/host/av/V4L2CaptureDevice.h"
#include "platform/host/core/DeviceProfile.h"

namespace platform::host {

namespace {

CaptureModel::Devices profileDevices(const DeviceProfile& profile)
{
    CaptureModel::Devices devices;
    for (const std::string& name : profile.cameras) {
        const bool front = name.find("Front") != std::string::npos;
        std::vector<CaptureMode> modes {{194, 144, 30}, {480, 360, 30}, {640, 480, 30}};
        if (!front)
            modes.push_back({1280, 720, 30});
        devices.push_back(std::make_shared<SyntheticCaptureDevice>(name, front ? "front" : "back", std::move(modes)));
    }
    return devices;
}

} // namespace

CaptureModel::CaptureModel(const DeviceProfile& profile) : devices_(profileDevices(profile)) {}

CaptureModel::CaptureModel(std::vector<std::unique_ptr<CaptureDevice>> devices)
{
    for (std::unique_ptr<CaptureDevice>& device : devices)
        devices_.push_back(std::move(device));
}

CaptureModel::CaptureModel(Enumerator enumerate) : enumerate_(std::move(enumerate))
{
    rescan();
}

CaptureModel& CaptureModel::shared()
{
    // The profile's cameras stand in while the machine has none; found again, their names match
    // the cameras in use.
    static CaptureModel model([] {
        Devices devices;
        for (std::unique_ptr<CaptureDevice>& device : V4L2CaptureDevice::enumerate())
            devices.push_back(std::move(device));
        return devices.empty() ? profileDevices(DeviceProfile::current()) : devices;
    });
    return model;
}

void CaptureModel::rescan()
{
    if (enumerate_)
        devices_ = enumerate_();
}

} // namespace platform::host
