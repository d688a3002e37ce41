#include "legacy/PlatformCameraService.h"

#include "platform/host/av/CaptureModel.h"

namespace legacy {

void PlatformCameraService::enumerate()
{
    if (enumerated_)
        return;
    enumerated_ = true;
    for (const std::unique_ptr<platform::host::CaptureDevice>& device : model_.devices()) {
        cores_.push_back(std::make_unique<CameraCore>(std::to_string(cores_.size()), device.get()));
        cores_.back()->initDefaults();
    }
}

CameraCore* PlatformCameraService::coreById(const std::string& id)
{
    for (const std::unique_ptr<CameraCore>& core : cores()) {
        if (core->id() == id)
            return core.get();
    }
    return nullptr;
}

} // namespace legacy
