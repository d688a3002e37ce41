#pragma once

#include "api/natives/display/NativeWindowPlatform.h"
#include "api/natives/system/PlatformFactory.h"

namespace platform {

class CTPlayer;

// The platform factory of an iOS player, made by its constructor: every slot keeps the
// portable default except the drag manager, which reports drag and drop unsupported, the
// clipboards, which keep plain text on the pasteboards, the camera roll, which is the device's
// photo album and picker for the player given, the file streams' file system, which is
// PlatformFile's, the encrypted local store, which is the keychain's, and the web views, which
// are the device's web view over the stage view. Stage videos and video textures play their
// streams' MPEG-4 files and playlists with the platform media player.
// Script windows stand over the player's one window, which takes the options it is made with.
// A player's Stage3D devices are OpenGL ES devices over its View's direct display context.
class IosPlatformFactory final : public api::PlatformFactory, private api::NativeWindowFactory
{
public:
    explicit IosPlatformFactory(CTPlayer* player = nullptr) : PlatformFactory(Variant::device), player_(player) {}

    std::unique_ptr<api::DragManager> makeDragManager() override;
    std::unique_ptr<api::PlatformClipboard> makeClipboard(bool isPrivate) override;
    std::unique_ptr<api::PlatformStageText> makeStageText(api::StageTextCallback& callback, bool multiline, int32_t contentVersion) override;
    std::unique_ptr<api::PlatformWebView> makeStageWebView(api::CoreWebViewClient& client) override;
    std::unique_ptr<net::NativePlayback> makeStageVideoPlayback(api::StageVideoObject& video, net::NativePlaybackEvents& events) override;
    std::unique_ptr<net::NativePlayback> makeVideoTexturePlayback(api::Texture3DObject& texture, net::NativePlaybackEvents& events) override;
    bool pasteWindowOpen() override;
    media::MicrophoneManager& microphones() override;
    std::unique_ptr<api::CameraRollService> makeCameraRoll() override;
    std::unique_ptr<api::FileAccess> makeFileAccess() override;
    std::unique_ptr<api::EncryptedLocalStoreBackend> makeEncryptedLocalStore() override;
    std::unique_ptr<stage3d::Context3DDevice> makeContext3DDevice(int32_t renderMode, int32_t profile, bool& retry, int32_t index) override;
    api::NativeWindowFactory* nativeWindows() override { return player_ ? this : nullptr; }

private:
    std::unique_ptr<api::NativeWindowPlatform> createNativeWindow(api::NativeWindowObject& window,
                                                                  const api::NativeWindowSettings& settings) override;

    CTPlayer* player_;
};

} // namespace platform
