#pragma once

#include "legacy/natives/CaptureDeviceList.h"

namespace player {

class CorePlayer;

// The player's cameras over the host's capture model: the settings store holds the default
// device, and the running legacy code's security domain picks the camera objects.
class PlayerCaptureDevices final : public legacy::CaptureDeviceHost {
public:
    explicit PlayerCaptureDevices(CorePlayer& player);

    legacy::CaptureDeviceList& list() { return list_; }

    std::string setting(const char* name) override;
    void storeSetting(const char* name, const std::string& value) override;
    int callerDomain() override;
    bool rootOnNewerEngine() override;
    void callOnActivity(legacy::ScriptObject& object, bool activating) override;
    bool cameraHardwarePresent() override;
    std::vector<legacy::CameraCore*> cameras() override;
    std::vector<std::unique_ptr<legacy::CameraDevice>> rescanCameras() override;
    void parkCamera(std::unique_ptr<legacy::CameraDevice> camera) override;

private:
    CorePlayer& player_;
    legacy::CaptureDeviceList list_;
};

} // namespace player
