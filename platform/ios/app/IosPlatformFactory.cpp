#include "platform/ios/app/IosPlatformFactory.h"

#include "api/natives/system/NativeDragHelper.h"
#include "platform/ios/app/DeviceCameraRoll.h"
#include "platform/ios/base/PlatformFileAccess.h"

namespace platform {

namespace {

// No drag and drop on the device: every operation answers "nothing happens".
class IosDragHelper final : public api::NativeDragHelper
{
public:
    bool isSupported() override { return false; }
    const char* dropAction() override { return "none"; }
    void setDropAction(const char*) override {}
    void acceptDragDrop() override {}
    bool isDragging() override { return false; }
    void doDrag() override {}
    void* dragInitiator() override { return nullptr; }
    void cancel() override {}
};

} // namespace

std::unique_ptr<api::NativeDragHelper> IosPlatformFactory::makeDragHelper()
{
    return std::make_unique<IosDragHelper>();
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

} // namespace platform
