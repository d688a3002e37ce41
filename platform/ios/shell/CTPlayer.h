#pragma once

#include "platform/ios/shell/CTPlayerTimerGlue.h"
#include "platform/ios/shell/DisplayListeners.h"
#include "platform/ios/shell/StageInput.h"
#include "platform/ios/shell/StageViewSubview.h"
#include "platform/ios/shell/WindowSurface.h"
#include "player/KeyEventRecord.h"
#include "player/core/CorePlayer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace render {
struct DisplayParams;
}

namespace platform {

namespace eagl {
class Context;
}
class CTAppController;
class CTStageView;
class CTWindow;
class GPUDisplayServices;
class TarnyxRuntime;
class TextEditServices;
class SoftwareStage;
namespace coreplayer {
class PlayerViewScriptEvents;
class View;
}

// The iOS player: answers the player core's platform questions for the device, owns the frame
// glue and the GL context, and runs every call from the system through the entry protocol.
class CTPlayer final : public player::CorePlayer, public StageInputTarget
{
public:
    // The player's render modes (0 auto, 1 cpu, 2 gpu, 3 direct).
    enum RenderMode : int32_t { kRenderAuto = 0, kRenderCpu = 1, kRenderGpu = 2, kRenderDirect = 3 };

    // The runtime's player holds a start of the process globals; tests may give none.
    CTPlayer(player::ASyncManager& asyncManager, gc::GC* collector, player::CTGlobals* globals = nullptr);
    ~CTPlayer() override;

    // The entry protocol around work: skipped when an abort is pending (the abort handler runs)
    // or the heap refuses entry; inside the heap entry frame and the player's scopes otherwise.
    // True when the work ran to its end.
    static bool runEntry(CTPlayer* player, const std::function<void()>& work);

    // ---- The core's platform interface ----
    // The statistics line is written at the movie's stop (1) and for the report every ten
    // seconds (2).
    bool requestFrameReport(int32_t reason) override;
    void notifyAsyncMessages() override { wakeMainThread(); }
    void destroySelf() override {}
    bool platformQuery40() override { return true; }
    void applySystemIdleMode() override;
    std::unique_ptr<player::NetMonitor> makeNetMonitor() override;
    void showAlert(const char* title, const char* message) override;
    void logLine(const char* line) override;
    int32_t supportedInputModes() override { return 3; }
    std::vector<std::string> offeredGestures() const override;
    bool setInputMode(int32_t mode) override;
    int32_t maxTouchPoints() override;
    int32_t touchscreenKind() override { return 1; }
    // No hardware keys; the soft keyboard is always at hand.
    bool hasVirtualKeyboard() override { return true; }
    // The stage view's bounds in pixels; 0 without a stage view.
    int32_t screenInfo(player::ScreenInfo& info) override;
    // The View of the main display list.
    player::StageView* viewOfStage(const display::DisplayList& list) override;
    bool alwaysRunFrames() override { return applicationActive; }
    bool backgroundExecutionAllowed() override;
    void initBaseUrlText() override { baseUrlText.assign(1, '.'); }
    bool openUrl(const char* url, const char* window) override;
    int32_t platformQuery64() override { return 0; }
    CorePlayer* platformPlayer() override { return this; }
    diag::TelemetryTransport* createTelemetryTransport(const std::string& host, int32_t port) override;
    player::DebuggerSession* createDebuggerSession() override;
    // Makes the debugger sessions of the application's players; without one no player debugs.
    using DebuggerSessionMaker = std::function<player::DebuggerSession*(CTPlayer& player)>;
    static void setDebuggerSessionMaker(DebuggerSessionMaker maker);
    bool startPlatformFrameTimer(int32_t, int32_t) override { return true; }
    void stopPlatformFrameTimer() override {}
    bool platformQuery69() override { return true; }
    int32_t platformQuery72() override { return 0; }
    int32_t promptDebuggerListen() override { return 0; }
    int32_t pushNotificationStyles(const char** names, int32_t capacity) override;
    int32_t setPushNotificationStyles(const char* const* names, int32_t count) override;
    // The core's unsubscribe: the same registration with no types.
    void registerForPushNotifications() override { registerNotificationTypes(0); }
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
    void addPlatformCapabilities(player::LegacyRuntime& legacy, legacy::ScriptObject* capabilities) override;

    // ---- The stage view's input, through the View ----
    // Only while the player maps touches to the mouse; a press is preceded by a forced move.
    void mouseEvent(int32_t kind, int32_t x, int32_t y) override;
    void doubleClick(int32_t x, int32_t y) override;
    void touchEvent(const TouchEventData& data) override;
    void gestureEvent(const GestureEventData& data) override;

    // ---- The display ----
    // The View attached a display context: the display listeners hear that it is ready.
    void notifyGPUContextChanged() { displayListeners.notifyReady(); }
    // The View is about to destroy its display context: the display listeners let go of what
    // they hold on the GPU.
    void releaseGPUResources() { displayListeners.notifyGoing(); }
    // While set the View renders nothing.
    bool renderingSuppressed() const { return suppressRendering; }
    DisplayListeners displayListeners;
    bool suppressRendering = false;
    // While the player closes the View draws and invalidates nothing, but once for each time this
    // is set; the View clears it.
    bool redrawWhileClosing = false;
    // Where the windowless and transparent render modes draw; none on this device.
    WindowSurface* windowSurface = nullptr;

    // ---- The View ----
    // The View of the main display list with the iOS client for the stage view, and the native
    // window over the stage view's window; the player owns both.
    void createViewAndWindow(CTStageView& view);
    coreplayer::View* view() const { return view_.get(); }
    CTWindow* window() const { return window_.get(); }
    // The player's window, made now when script asks for it before the stage view comes.
    CTWindow& ensureWindow();
    // The stage view's bounds in whole pixels.
    void getScreenPixelSize(int32_t& width, int32_t& height) const;
    // The GL context's request for the surface it draws to; false without a View or its client.
    // Only with a GL context does it allow retained backing and multisampling; otherwise those
    // stay as the caller set them.
    bool describeSurface(render::DisplayParams& params) const;
    static constexpr int32_t kTouchPointInputMode = 1;
    // The platform answers the View relies on: full-screen interaction is allowed, the cursor and
    // the mouse lock have no effect here, and Escape leaves full screen.
    bool fullScreenInteractionAllowed() const { return true; }
    void setCursor(int32_t kind) { cursorKind = kind; }
    void setMouseLock(bool) {}
    static bool keyLeavesFullScreen(const player::KeyEventRecord& record) { return record.isSpecialKey && record.keyOrChar == 19; }

    // The player's pointer and key state that the View keeps: the last pointer position (view
    // pixels), the button flags of the press under way, the pan of a zoomed stage, the clipboard
    // window (ms of the player clock, -1 closed), the key being handled and the modal depth.
    int32_t lastMouseX = 0;
    int32_t lastMouseY = 0;
    // 1 down, 0 up, -1 outside the stage (content version 5 or earlier).
    int32_t mouseButtonState = 0;
    display::DisplayList* mouseDisplayList = nullptr;
    bool buttonDown = false;
    bool trackingButtonDown = false;
    bool panning = false;
    display::SPOINT panOrigin;
    bool softKeyboardHidePending = false;
    int64_t clipboardDeadline = -1;
    // Bit 0 while the key-down clip events run; bit 1: the key was already consumed.
    uint32_t keyEventFlags = 0;
    int32_t modalDepth = 0;
    bool fullScreenConfirmationPending = false;
    // The script's cursor setting (0 automatic), and the kind last handed to the platform.
    int32_t cursorOverride = 0;
    int32_t cursorKind = 1;

    // ---- iOS operations ----
    // Registers with the notification styles (null: all); "vibrate" or another unknown style
    // registers nothing. Answers the type mask, or -1 when nothing was registered.
    int32_t registerForNotifications(const std::vector<std::string>* styles);
    // UIUserNotificationSettings from iOS 8, the older type registration before.
    void registerNotificationTypes(int32_t mask);
    // Opens a URL in the system with the request's variables; false when it is no URL.
    bool openUrlWithVariables(const std::string& url, const std::string& variables);
    // Queues the drain of the player's messages on the main thread.
    void wakeMainThread();
    void setExecuteInBackground(bool execute);
    // The frame tick of the stage view: one player step once the movie started.
    void frameTick();
    // Stops both timers of the glue and the player's sounds (no entry protocol).
    void unloadMovie();
    // Kills the glue's timers and tears the player down under the entry protocol.
    void shutdown();
    CTPlayerTimerGlue& timerGlue() { return *glue_; }

    // What the device reports of itself, to the server string and to legacy capabilities alike.
    struct DeviceReport {
        const char* manufacturer;
        int32_t screenWidth;
        int32_t screenHeight;
        std::string os;
        std::string language;
        std::vector<std::string> languages;
    };
    static DeviceReport deviceReport(int32_t contentVersion);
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
    // The stage view the player shows on: its own, else the one its View's client draws on (a
    // run shows the player on a stage view it steps itself).
    CTStageView* shownStageView() const;
    // Native views of script's that may be put on the stage before the player has a stage view to
    // show them on: each is told when the View's client comes.
    std::vector<StageViewSubview*> stageViewSubviews;
    // The text fields' side of native editing, given by the layers above; without it the View's
    // client has no edit controller.
    TextEditServices* textEditServices = nullptr;
    // The software stage the View's display context draws the list into, given by the host; it
    // outlives the player, whose list keeps fills of its rasterizer. Without it the View has no
    // display context.
    SoftwareStage* softwareStage = nullptr;
    // What the gpu kind of display context needs from above the shell, given by the host; without
    // it render API 3 gets the direct kind.
    GPUDisplayServices* gpuDisplayServices = nullptr;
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
    // Outlives the View, which holds it.
    std::unique_ptr<coreplayer::PlayerViewScriptEvents> viewScriptEvents_;
    std::unique_ptr<coreplayer::View> view_;
    std::unique_ptr<CTWindow> window_;
    std::optional<bool> backgroundModesAllow_;
    std::string localizedName_;
};

} // namespace platform
