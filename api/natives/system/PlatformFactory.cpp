#include "api/natives/system/PlatformFactory.h"

#include "api/natives/storage/EncryptedLocalStoreBackend.h"
#include "api/natives/storage/FileAccess.h"

#include "api/natives/media/CameraRollService.h"
#include "api/natives/media/CameraUIService.h"
#include "api/natives/media/PlatformWebView.h"
#include "api/natives/net/DatagramSocketBackend.h"
#include "api/natives/system/CapabilitiesPlatform.h"
#include "api/natives/system/DragManager.h"
#include "api/natives/system/PlatformClipboard.h"
#include "net/StreamEngine.h"
#include "api/natives/system/WorkerSupport.h"
#include "api/natives/text/PlatformStageText.h"

#include "media/microphone/MicrophoneCapture.h"
#include "media/microphone/MicrophoneDevice.h"
#include "player/core/CorePlayer.h"
#include "stage3d/Context3DDevice.h"

namespace api {

namespace {

// A device without microphones.
class NoMicrophoneInputs final : public media::MicrophonePlatform {
public:
    int32_t defaultIndex() override { return -1; }
    std::string name(int32_t) override { return {}; }
    int32_t count() override { return 0; }
    media::MicrophoneCapture* makeCapture(media::MicrophoneDevice&) override { return nullptr; }
};

} // namespace

PlatformFactory& PlatformFactory::of(player::CorePlayer& player)
{
    static PlatformFactory device;
    return player.platformFactory ? *player.platformFactory : device;
}

std::unique_ptr<CameraRollService> PlatformFactory::makeCameraRoll()
{
    return std::make_unique<CameraRollService>();
}

std::unique_ptr<CameraUIService> PlatformFactory::makeCameraUI()
{
    return std::make_unique<CameraUIService>();
}

media::MicrophoneManager& PlatformFactory::microphones()
{
    static NoMicrophoneInputs inputs;
    static media::MicrophoneManager devices(inputs);
    return devices;
}

std::unique_ptr<PlatformStageText> PlatformFactory::makeStageText(StageTextCallback& callback, bool, int32_t)
{
    return std::make_unique<PlatformStageText>(callback);
}

std::unique_ptr<PlatformWebView> PlatformFactory::makeStageWebView(CoreWebViewClient&)
{
    return nullptr;
}

std::unique_ptr<net::NativePlayback> PlatformFactory::makeStageVideoPlayback(StageVideoObject&, net::NativePlaybackEvents&)
{
    return nullptr;
}

std::unique_ptr<net::NativePlayback> PlatformFactory::makeVideoTexturePlayback(Texture3DObject&, net::NativePlaybackEvents&)
{
    return nullptr;
}

std::unique_ptr<stage3d::Context3DDevice> PlatformFactory::makeContext3DDevice(int32_t, int32_t, bool& retry, int32_t)
{
    retry = false;
    return nullptr;
}

std::unique_ptr<CapabilitiesPlatform> PlatformFactory::makeCapabilitiesPlatform(CapabilitiesClass* owner)
{
    return std::make_unique<CapabilitiesPlatform>(owner);
}

std::unique_ptr<WorkerSupport> PlatformFactory::makeWorkerSupport(player::CorePlayer& player)
{
    return std::make_unique<WorkerSupport>(player);
}

std::unique_ptr<DragManager> PlatformFactory::makeDragManager()
{
    return std::make_unique<DragManager>();
}

std::unique_ptr<PlatformClipboard> PlatformFactory::makeClipboard(bool isPrivate)
{
    return std::make_unique<PlatformClipboard>(isPrivate);
}

std::unique_ptr<DatagramSocketBackend> PlatformFactory::makeDatagramSocket(DatagramSocketObject* owner)
{
    return std::make_unique<DatagramSocketBackend>(owner);
}

std::unique_ptr<FileAccess> PlatformFactory::makeFileAccess()
{
    return nullptr;
}

std::unique_ptr<EncryptedLocalStoreBackend> PlatformFactory::makeEncryptedLocalStore()
{
    return nullptr;
}

} // namespace api
