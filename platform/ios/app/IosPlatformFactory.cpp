#include "platform/ios/app/IosPlatformFactory.h"

#include "api/natives/system/DragManager.h"
#include "platform/ios/app/DeviceCameraRoll.h"
#include "platform/ios/app/IOSContext3DDevice.h"
#include "platform/ios/app/IosNativeWindow.h"
#include "platform/ios/app/KeychainStore.h"
#include "platform/ios/base/PlatformFileAccess.h"
#include "platform/ios/shell/CTPlayer.h"

namespace platform {

std::unique_ptr<stage3d::Context3DDevice> IosPlatformFactory::makeContext3DDevice(int32_t renderMode, int32_t profile, bool& retry,
                                                                                int32_t index)
{
    if (!player_)
        return PlatformFactory::makeContext3DDevice(renderMode, profile, retry, index);
    return IOSContext3DDevice::create(*player_, renderMode, profile, retry, index);
}

// No gesture on the device starts a drag.
std::unique_ptr<api::DragManager> IosPlatformFactory::makeDragManager()
{
    return std::make_unique<api::DragManager>(false);
}

std::unique_ptr<api::CameraRollService> IosPlatformFactory::makeCameraRoll()
{
    if (!player_)
        return PlatformFactory::makeCameraRoll();
    return std::make_unique<DeviceCameraRoll>(*player_);
}

std::unique_ptr<api::FileAccess> IosPlatformFactory::makeFileAccess()
{
    return std::make_unique<PlatformFileAccess>();
}

std::unique_ptr<api::EncryptedLocalStoreBackend> IosPlatformFactory::makeEncryptedLocalStore()
{
    return std::make_unique<KeychainStore>();
}

std::unique_ptr<api::NativeWindowPlatform> IosPlatformFactory::createNativeWindow(api::NativeWindowObject& window,
                                                                                const api::NativeWindowSettings& settings)
{
    CTWindow& platformWindow = player_->ensureWindow();
    WindowOptions options;
    options.type = settings.type;
    options.systemChrome = settings.systemChrome;
    options.renderMode = uint32_t(settings.renderMode);
    options.transparent = settings.transparent;
    options.minimizable = settings.minimizable;
    options.maximizable = settings.maximizable;
    options.resizable = settings.resizable;
    platformWindow.applyOptions(options);
    return std::make_unique<IosNativeWindow>(platformWindow, window);
}

} // namespace platform
