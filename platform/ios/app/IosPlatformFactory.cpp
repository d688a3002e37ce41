#include "platform/ios/app/IosPlatformFactory.h"

#include "api/natives/system/DragManager.h"
#include "api/natives/system/PlatformClipboard.h"
#include "media/microphone/MicrophoneDevice.h"
#include "platform/ios/app/DeviceCameraRoll.h"
#include "platform/ios/app/IOSContext3DDevice.h"
#include "platform/ios/app/IosNativeWindow.h"
#include "platform/ios/app/KeychainStore.h"
#include "platform/ios/app/NativeVideoPlayback.h"
#include "platform/ios/base/PlatformFileAccess.h"
#include "platform/ios/devices/IOSMicrophone.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/PlatformEClipboard.h"
#include "platform/ios/views/CTStageText.h"
#include "platform/ios/views/PlatformWebViewIOS.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

// A script clipboard's storage on the device: the pasteboard through PlatformEClipboard, plain
// text only; every other format reads as nothing and is not kept.
class DeviceClipboard final : public api::PlatformClipboard, private ClipboardOwner
{
public:
    DeviceClipboard(CTPlayer* player, bool isPrivate)
        : PlatformClipboard(isPrivate), player_(player), board_(PlatformEClipboard::create(this, isPrivate))
    {
    }

    std::vector<std::string> formats() override { return board_->formats(); }
    void clear() override { board_->clear(); }
    void clearData(const std::string& format) override { board_->clearData(format); }
    std::optional<std::string> getString() override { return board_->getText(); }
    void putString(const std::string& text) override { board_->setText(text); }
    void setHandler(const std::string& format, std::shared_ptr<api::ClipboardDataHandler> handler) override
    {
        board_->setTextHandler(format, std::make_shared<TextHandler>(std::move(handler)));
    }

private:
    struct TextHandler final : ClipboardTextHandler
    {
        explicit TextHandler(std::shared_ptr<api::ClipboardDataHandler> handler) : handler(std::move(handler)) {}
        void run() override { handler->run(); }
        std::shared_ptr<api::ClipboardDataHandler> handler;
    };

    CTPlayer* player() const override { return player_; }

    CTPlayer* player_;
    std::unique_ptr<PlatformEClipboard> board_;
};

} // namespace

std::unique_ptr<api::PlatformStageText> IosPlatformFactory::makeStageText(api::StageTextCallback& callback, bool multiline, int32_t contentVersion)
{
    return std::make_unique<CTStageText>(player_, callback, multiline, contentVersion);
}

std::unique_ptr<api::PlatformWebView> IosPlatformFactory::makeStageWebView(api::CoreWebViewClient& client)
{
    return std::make_unique<PlatformWebViewIOS>(player_, client);
}

std::unique_ptr<net::NativePlayback> IosPlatformFactory::makeStageVideoPlayback(api::StageVideoObject& video, net::NativePlaybackEvents& events)
{
    return platform::makeStageVideoPlayback(player_, video, events);
}

std::unique_ptr<net::NativePlayback> IosPlatformFactory::makeVideoTexturePlayback(api::Texture3DObject& texture, net::NativePlaybackEvents& events)
{
    return platform::makeVideoTexturePlayback(player_, texture, events);
}

std::unique_ptr<stage3d::Context3DDevice> IosPlatformFactory::makeContext3DDevice(int32_t renderMode, int32_t profile, bool& retry,
                                                                                int32_t index)
{
    if (!player_)
        return PlatformFactory::makeContext3DDevice(renderMode, profile, retry, index);
    return IOSContext3DDevice::create(*player_, renderMode, profile, retry, index);
}

std::unique_ptr<api::PlatformClipboard> IosPlatformFactory::makeClipboard(bool isPrivate)
{
    return std::make_unique<DeviceClipboard>(player_, isPrivate);
}

// The View opens the window on the player's clock while script hears a paste.
media::MicrophoneManager& IosPlatformFactory::microphones()
{
    static IOSMicrophoneManager inputs;
    static media::MicrophoneManager devices(inputs);
    return devices;
}

bool IosPlatformFactory::pasteWindowOpen()
{
    return player_ && player_->clockMs() < player_->clipboardDeadline;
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
