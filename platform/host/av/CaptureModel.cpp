#include "platform/host/av/CaptureModel.h"

#include "platform/host/core/DeviceProfile.h"

namespace platform::host {

CaptureModel::CaptureModel(const DeviceProfile& profile)
{
    for (const std::string& name : profile.cameras) {
        const bool front = name.find("Front") != std::string::npos;
        std::vector<CaptureMode> modes {{192, 144, 30}, {352, 288, 30}, {480, 360, 30}, {640, 480, 30}};
        if (!front)
            modes.push_back({1280, 720, 30});
        devices_.push_back(std::make_unique<CaptureDevice>(name, front ? "front" : "back", std::move(modes)));
    }
}

CaptureModel& CaptureModel::shared()
{
    static CaptureModel model(DeviceProfile::current());
    return model;
}

} // namespace platform::host
