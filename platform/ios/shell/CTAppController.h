#pragma once

#include "platform/host/uikit/Application.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gc {
struct HeapSettings;
}

namespace platform {

namespace ns {
class Timer;
}
namespace ui {
class Window;
}

class CTDefaultImageViewController;
class CTPlayer;
class CTStandaloneViewController;
class RuntimeServices;
class TarnyxRuntime;

// The application delegate: starts the runtime in two run-loop turns (launch, then entry into
// the script engine) and turns every application event of the system into calls on the runtime
// host and the platform player, each under the entry protocol.
class CTAppController final : public ui::ApplicationDelegate
{
public:
    // The companion's settings: a private named board and its type. Read in debug builds only.
    static constexpr const char* kCompanionPasteboard = "net.ravelmoor.companion.Pasteboard";
    static constexpr const char* kCompanionSettingsType = "net.ravelmoor.companion.LorgnetteSettings";
    // The application descriptor, under the bundle's resources.
    static constexpr const char* kApplicationDescriptorPath = "META-INF/Tarnyx/application.xml";
    static constexpr const char* kUncompiledScriptTitle = "Uncompiled QuillScript";
    // The platform events resignation and activation tell the player.
    static constexpr int32_t kPlatformEventDeactivation = 7;
    static constexpr int32_t kPlatformEventActivation = 8;

    // The process arguments (argv) and the services of the runtime's other subsystems.
    CTAppController(std::vector<std::string> processArguments, RuntimeServices& services);
    ~CTAppController() override;

    // The page heap as the launch creates it: 256 initial pages, free pages kept, a list cookie
    // that is never 0.
    static gc::HeapSettings launchHeapSettings();

    // ui::ApplicationDelegate
    bool didFinishLaunching(ui::Application& application, const LaunchOptions& options) override;
    void didBecomeActive(ui::Application& application) override;
    void willEnterForeground(ui::Application& application) override { didBecomeActive(application); }
    void willResignActive(ui::Application& application) override;
    void didEnterBackground(ui::Application& application) override;
    void willTerminate(ui::Application& application) override;
    void didReceiveMemoryWarning(ui::Application& application) override;
    bool openURL(ui::Application& application, const std::string& url, const std::string* sourceApplication,
                 const std::string* annotation) override;
    bool openFiles(ui::Application& application, const std::vector<std::string>& paths) override;
    // Web browsing continues at its page as an opened URL; other activities are ignored.
    bool continueUserActivity(ui::Application& application, const std::string& activityType,
                              const std::string& webpageURL) override;
    // The registration's answers go to the process's notifier targets, under the entry protocol;
    // with no player yet there is nobody to tell.
    void didRegisterForRemoteNotifications(ui::Application& application, const std::vector<uint8_t>& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(ui::Application& application, const ns::Error& error) override;
    // UIInterfaceOrientationMask bits; aspectRatio 0 means no standalone view controller.
    int32_t supportedInterfaceOrientations(bool withWindow, int32_t controllerAspectRatio);

    // Second turn: the descriptor goes to the script engine, the content starts, the player is
    // activated.
    void enterQVM();
    // Any thread: schedules one drain of the player's messages on the main thread.
    void notifyASyncMessages();
    void processASyncMessages();
    // The root movie became playable for the first time: the initial invoke, once.
    void rootMoviePlayable();
    void showUncompiledScriptAlert();

    void setExitCode(int32_t code) { exitCode_ = code; }
    int32_t exitCode() const { return exitCode_; }
    bool inSystemInitiatedExitSequence() const { return inSystemInitiatedExitSequence_; }
    void setInSystemInitiatedExitSequence(bool value) { inSystemInitiatedExitSequence_ = value; }
    bool inResignation() const { return inResignation_; }
    bool haveEnteredQvm() const { return haveEnteredQvm_; }
    bool playerWasPaused() const { return playerWasPaused_; }
    bool isBackgroundTaskRunning() const { return bgTask_ != ui::Application::kBackgroundTaskInvalid; }
    void endBackgroundTask();
    bool isAudioAllowedInBackground();
    // The sounds the player has playing.
    int32_t playingSoundCount() const;
    bool isLocationUpdateEnabled();
    void startRedrawTimer(int32_t milliseconds);
    void stopRedrawTimer();
    // A repeating timer of player steps and message drains of its own. Nothing in the launch
    // starts it: frames come from the stage view.
    void startPlayerTimer(int32_t milliseconds);
    void stopPlayerTimer();
    int32_t redrawsRequested() const { return redraws_; }

    TarnyxRuntime* runtime() const { return runtime_; }
    CTPlayer* player() const;

    // The application window and the standalone view controller: the outlets the interface's
    // maker connects (on the device the main interface file); null until it does.
    ui::Window* window() const { return window_; }
    void setWindow(ui::Window* window) { window_ = window; }
    CTStandaloneViewController* controller() const { return controller_; }
    void setController(CTStandaloneViewController* controller) { controller_ = controller; }
    // The window turns from the launch image to the standalone view controller, which takes the
    // image over and keeps it in front of its view until the stage is first shown.
    void showController(CTStandaloneViewController& controller);

    // The launch image's controller, from launch until the stage is first shown.
    CTDefaultImageViewController* defaultImageViewController() const { return defaultImageViewController_.get(); }
    // The stage is shown: the launch image and its controller go.
    void stageLoaded();
    // The interface orientation the launch ended in (1 until the launch image records one).
    void storeLaunchOrientation(int64_t orientation) { launchOrientation_ = orientation; }
    int64_t orientationAtLaunchEnd() const { return launchOrientation_; }
    void stopListeningForLaunchRotation();

private:
    void applicationDidFinishLaunching();
    void readCompanionSettings();
    void dispatchSuspendEvent();
    void descriptorIntoScriptEngine(const std::vector<std::string>& arguments);
    void playerTimerAction();
    // A URL that arrives before entry waits in the descriptor for the initial invoke.
    void holdForInitialInvoke(const std::string& url, const std::optional<std::string>& sourceApplication,
                              const std::optional<std::string>& annotation);

    std::vector<std::string> processArguments_;
    RuntimeServices& services_;
    TarnyxRuntime* runtime_ = nullptr;
    LaunchOptions launchOptions_;
    std::vector<std::string> openQueue_;
    std::shared_ptr<ns::Timer> redrawTimer_;
    std::shared_ptr<ns::Timer> playerTimer_;
    bool haveEnteredQvm_ = false;
    bool debuggerMode_ = false;
    bool inSystemInitiatedExitSequence_ = false;
    int32_t exitCode_ = 0;
    bool autoExited_ = false;
    bool inResignation_ = false;
    bool playerWasPaused_ = false;
    bool initialInvokeSent_ = false;
    bool uncompiledAlertShown_ = false;
    // Set by exchange, so two threads never both schedule a drain.
    std::atomic<bool> asyncNotificationPending_{false};
    uint64_t bgTask_ = ui::Application::kBackgroundTaskInvalid;
    uint64_t launchTimeUs_ = 0;
    int32_t redraws_ = 0;
    ui::Window* window_ = nullptr;
    CTStandaloneViewController* controller_ = nullptr;
    std::unique_ptr<CTDefaultImageViewController> defaultImageViewController_;
    int64_t launchOrientation_ = 1;
};

} // namespace platform
