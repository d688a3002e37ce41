#include "player/core/PlayerCaptureDevices.h"

#include "diagnostics/SettingsManager.h"
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/StringRep16.h"
#include "platform/ios/devices/PlatformCameraManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"

namespace player {

PlayerCaptureDevices::PlayerCaptureDevices(CorePlayer& player) : player_(player), list_(*this) {}

std::string PlayerCaptureDevices::setting(const char* name)
{
    return legacy::StringRep16::toUtf8(player_.settings().getString(name));
}

void PlayerCaptureDevices::storeSetting(const char* name, const std::string& value)
{
    legacy::LegacyContext& context = player_.movieContent().legacyRuntime().context();
    player_.settings().setValue(name, context.makeStringFromChars(value));
}

int PlayerCaptureDevices::callerDomain()
{
    const LegacySecurityContext* context = player_.movieContent().legacyRuntime().securityContext;
    return context ? context->domain : 0;
}

bool PlayerCaptureDevices::rootOnNewerEngine()
{
    return player_.levels && player_.levels->isQS3();
}

void PlayerCaptureDevices::callOnActivity(legacy::ScriptObject& object, bool activating)
{
    player_.movieContent().legacyRuntime().callAsOwner(object, "onActivity", {legacy::ScriptAtom::makeBool(activating)});
}

bool PlayerCaptureDevices::cameraHardwarePresent()
{
    return platform::PlatformCameraManager::isCameraHardwarePresent();
}

std::vector<legacy::CameraCore*> PlayerCaptureDevices::cameras()
{
    std::vector<legacy::CameraCore*> cores;
    for (platform::PlatformCamera* camera : platform::PlatformCameraManager::shared().cameras())
        cores.push_back(&camera->core());
    return cores;
}

std::vector<std::unique_ptr<legacy::CameraDevice>> PlayerCaptureDevices::rescanCameras()
{
    std::vector<std::unique_ptr<legacy::CameraDevice>> gone;
    for (std::unique_ptr<platform::PlatformCamera>& camera : platform::PlatformCameraManager::shared().rescan())
        gone.push_back(std::move(camera));
    return gone;
}

void PlayerCaptureDevices::parkCamera(std::unique_ptr<legacy::CameraDevice> camera)
{
    // Every camera of this player's list came from the manager.
    platform::PlatformCameraManager::shared().park(std::unique_ptr<platform::PlatformCamera>(static_cast<platform::PlatformCamera*>(camera.release())));
}

} // namespace player
