#pragma once

#include "legacy/CameraCore.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::host {
class CaptureModel;
}

namespace legacy {

// The platform's cameras as cores: enumerated once, one core per device with the ids "0", "1", ...
// in the platform's order, each with its default settings.
class PlatformCameraService {
public:
    explicit PlatformCameraService(platform::host::CaptureModel& model) : model_(model) {}

    void enumerate();
    // Null for an id no device has.
    CameraCore* coreById(const std::string& id);
    const std::vector<std::unique_ptr<CameraCore>>& cores()
    {
        enumerate();
        return cores_;
    }

private:
    platform::host::CaptureModel& model_;
    std::vector<std::unique_ptr<CameraCore>> cores_;
    bool enumerated_ = false;
};

} // namespace legacy
