#pragma once

#include "platform/ios/shell/CTPlayerTimerGlue.h"
#include "platform/ios/shell/StageInput.h"
#include "player/core/CorePlayer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace eagl {
class Context;
}
class CTAppController;
class CTStageView;
class TarnyxRuntime;

// The iOS player: answers the player core's platform questions for the device, owns the frame
// glue and the GL context, and runs every call from the system through the entry protocol.
class CTPlayer final : public player::CorePlayer, public StageInputTarget
{
public:
    // The player's render modes (0 auto, 1 cpu, 2 gpu, 3 direct).
    enum RenderMode : int32_t { kRenderAuto = 0, kRenderCpu = 1, kRenderGpu = 2, kRenderDirect = 3 };

    CTPlayer(player::ASyncManager& asyncManager, gc::GC* collector);
    ~CTPlayer() override;

    // The entry protocol around work: skipped when an abort is pending (the abort handler runs)
    // or the heap refuses entry; inside the heap entry frame and the player's scopes otherwise.
    // True when the work ran to its end.
    static bool runEntry(CTPlayer* player, const std::function<void()>& work);

    // ---- The core's platform interface ----
    void notifyAsyncMessages() override { wakeMainThread(); }
    void destroySelf() override {}
    bool platformQuery40() override { return true; }
    void applySystemIdleMode() override;
    void showAlert(const char* title, const char* message) override;
    void logLine(const char* line) override;
    int32_t supportedInputModes() override { return 3; }
    bool setInputMode(int32_t mode) override;
    int32_t maxTouchPoints() override;
    int32_t touchscreenKind() override { return 1; }
    bool alwaysRunFrames() override { return applicationActive; }
    bool backgroundExecutionAllowed() override;
    void initBaseUrlText() override { baseUrlText = "."; }
    bool openUrl(const char* url, const char* window) override;
    int32_t platformQuery64() override { return 0; }
    CorePlayer* platformPlayer() override { return this; }
    bool startPlatformFrameTimer(int32_t, int32_t) override { return true; }
    void stopPlatformFrameTimer() override {}
    bool platformQuery69() override { return true; }
    int32_t platformQuery72() override { return 0; }
    int32_t promptDebuggerListen() override { return 0; }
    int32_t pushNotificationStyles(const char** names, int32_t capacity) override;
    int32_t setPushNotificationStyles(const char* const* names, int32_t count) override;
    void registerForPushNotifications() override {}
    bool pingbackEnabled() override;
    void platformHook95() override {}
    void setContentSize(int32_t width, int32_t height) override;
    void platformHook97() override {}
    const char* localizedText(int32_t messageId) override;
    int32_t platformOperation109() override { return 0; }
    legacy::ScriptAtom platformOperation110() override { return legacy::ScriptAtom::undefined(); }
    legacy::ScriptAtom platformOperation111() override { return legacy::ScriptAtom::undefined(); }
    int32_t platformOperation112() override { return 0; }
    int32_t platformOperation113() override { return 1; }
    int32_t platformOperation114() override { return 1; }
    void platformOperation115() override {}
    int32_t platformOperation116() override { return 0; }
    int32_t platformOperation117() override { return 0; }
    int32_t platformOperation118() override { return 0; }
    bool hostCommand(const char* command, const char* argument) override;
    std::string platformServerString(int32_t contentVersion) override;

    // ---- The stage view's input, into the main display list ----
    void mouseEvent(int32_t kind, int32_t x, int32_t y) override;
    void doubleClick(int32_t x, int32_t y) override;
    void touchEvent(const TouchEventData& data) override;
    void gestureEvent(const GestureEventData& data) override;

    // ---- iOS operations ----
    // Registers with the notification styles (null: all); "vibrate" or another unknown style
    // registers nothing. Answers the type mask, or -1 when nothing was registered.
    int32_t registerForNotifications(const std::vector<std::string>* styles);
    // Opens a URL in the system with the request's variables; false when it is no URL.
    bool openUrlWithVariables(const std::string& url, const std::string& variables);
    // Queues the drain of the player's messages on the main thread.
    void wakeMainThread();
    void setExecuteInBackground(bool execute);
    // The frame tick of the stage view: one player step once the movie started.
    void frameTick();
    // Stops both timers of the glue (no entry protocol).
    void unloadMovie();
    // Kills the glue's timers and tears the player down under the entry protocol.
    void shutdown();
    CTPlayerTimerGlue& timerGlue() { return *glue_; }

    // The capabilities language code of a preferred-language list ("zh-Hant-HK" gives "zh-TW").
    static std::string languageCode(const std::vector<std::string>& preferredLanguages);
    // The language code of the user's list, computed once.
    static std::string userLanguageCode();
    // 132/163, 264/326 at scale 2, 401 at scale 3 on iOS 8.
    static int32_t screenDpi();
    // systemName, systemVersion and machine, blank-separated.
    static std::string osDescription();
    // Pingback's escaping: letters, digits, "-" and "." stay; every other byte is %XX.
    static std::string pingbackEscape(const std::string& text);
    std::string pingbackQuery() const;

    bool debuggerAlertShowing = false;
    CTStageView* stageView = nullptr;
    bool didLoadSent = false;
    // 1, 3 or 4: the OpenGL ES API the context was made for.
    int32_t renderingApi = 1;
    int32_t renderMode = kRenderAuto;
    uint64_t startupTime = 0;
    TarnyxRuntime* runtime = nullptr;
    CTAppController* appController = nullptr;
    bool applicationActive = true;
    bool executeInBackground = false;
    // The stage's scale mode and show-menu flag as host commands set them, and the full-screen
    // state the core asked for.
    int32_t stageScaleMode = 0;
    bool stageShowMenu = true;
    std::optional<bool> requestedFullScreen;
    std::string movieVariables;
    eagl::Context* glContext() const { return glContext_.get(); }

private:
    void createGLContext();

    std::unique_ptr<CTPlayerTimerGlue> glue_;
    std::unique_ptr<eagl::Context> glContext_;
    std::optional<bool> backgroundModesAllow_;
    std::string localizedName_;
};

} // namespace platform
