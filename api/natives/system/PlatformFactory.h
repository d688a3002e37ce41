#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace media {
class MicrophoneManager;
}

namespace net {
class NativePlayback;
class NativePlaybackEvents;
}

namespace player {
class CorePlayer;
}

namespace stage3d {
class Context3DDevice;
}

namespace api {

class CameraRollService;
class CameraUIService;
class CapabilitiesClass;
class CapabilitiesPlatform;
class DatagramSocketBackend;
class EncryptedLocalStoreBackend;
class DatagramSocketObject;
class FileAccess;
class CoreWebViewClient;
class PlatformWebView;
class PlatformStageText;
class StageTextCallback;
class StageVideoObject;
class Texture3DObject;
class DragManager;
class PlatformClipboard;
class NativeWindowFactory;
class WorkerSupport;

// The player's maker of the platform halves of script classes, one per player. The device
// variant serves the application's own player; the isolate variant the players of workers.
// Slots whose backends belong to other areas (window, view, stage platforms, clipboard,
// certificates, mouse, worker loader, camera request) are made by those areas' factories layered
// on this one.
class PlatformFactory {
public:
    enum class Variant { device, isolate };

    explicit PlatformFactory(Variant variant = Variant::device) : variant_(variant) {}
    virtual ~PlatformFactory() = default;

    // The factory of the player, or the shared device factory when the player carries none.
    static PlatformFactory& of(player::CorePlayer& player);

    Variant variant() const { return variant_; }

    // The generic photo library: it claims support and answers every request with error 2037.
    virtual std::unique_ptr<CameraRollService> makeCameraRoll();
    // The generic camera interface: no camera, so nothing is ever launched.
    virtual std::unique_ptr<CameraUIService> makeCameraUI();
    virtual std::unique_ptr<CapabilitiesPlatform> makeCapabilitiesPlatform(CapabilitiesClass* owner);
    // The process's microphones: on this host one input, heard from the host's audio source (a
    // tone, or the file `ravelmoor run --microphone` names).
    virtual media::MicrophoneManager& microphones();
    // The native view of a script StageWebView, reporting to client; null when the platform has
    // none, and the script view is then unusable.
    virtual std::unique_ptr<PlatformWebView> makeStageWebView(CoreWebViewClient& client);
    // The platform half of a StageText; without native controls, one that keeps its values.
    virtual std::unique_ptr<PlatformStageText> makeStageText(StageTextCallback& callback, bool multiline, int32_t contentVersion);
    // The platform's media player for the stream a stage video or a video texture shows,
    // reporting to the stream's events; null where the platform has none (the stream engine then
    // plays the URL itself).
    virtual std::unique_ptr<net::NativePlayback> makeStageVideoPlayback(StageVideoObject& video, net::NativePlaybackEvents& events);
    virtual std::unique_ptr<net::NativePlayback> makeVideoTexturePlayback(Texture3DObject& texture, net::NativePlaybackEvents& events);
    virtual std::unique_ptr<WorkerSupport> makeWorkerSupport(player::CorePlayer& player);
    // The drag manager of a NativeDragManager class object; this one reports drag and drop supported.
    virtual std::unique_ptr<DragManager> makeDragManager();
    // The storage of a script clipboard; the general one (not private) is the system's. Without a
    // platform pasteboard, a clipboard that keeps nothing.
    virtual std::unique_ptr<PlatformClipboard> makeClipboard(bool isPrivate);
    // Whether script is hearing a paste now, while the general clipboard reads for any content.
    // This host delivers no paste.
    virtual bool pasteWindowOpen() { return false; }
    // Without an owner, a backend that only answers isSupported.
    virtual std::unique_ptr<DatagramSocketBackend> makeDatagramSocket(DatagramSocketObject* owner);
    // The 3-D device a stage layer asks for: render mode and profile by their codes, the layer's
    // index; null when none can be made. `retry` set asks the layer to ask again next frame. This
    // host has no GPU device for script content.
    virtual std::unique_ptr<stage3d::Context3DDevice> makeContext3DDevice(int32_t renderMode, int32_t profile, bool& retry, int32_t index);
    // The platform player's companion that every device it makes is handed.
    virtual void* context3DCompanion() { return nullptr; }
    // The file streams' door to the file system, one per stream; none here, so streams fail to
    // open (2038) until a platform supplies its file system.
    virtual std::unique_ptr<FileAccess> makeFileAccess();
    // The protected item store of EncryptedLocalStore; none here, so every item operation answers
    // the out-of-memory code (3) until a platform supplies its store.
    virtual std::unique_ptr<EncryptedLocalStoreBackend> makeEncryptedLocalStore();
    // Slots 18 and 19 are reserved and make nothing.
    // The maker of platform windows layered on this factory; none where the platform has no window.
    virtual NativeWindowFactory* nativeWindows() { return nullptr; }

private:
    Variant variant_;
};

} // namespace api
