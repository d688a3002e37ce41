#pragma once

#include "platform/host/core/ScriptedInput.h"
#include "platform/host/foundation/Error.h"

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::ui {

class Application;

// UIApplicationDelegate: the callbacks the shell implements. Launch options and URLs are texts.
class ApplicationDelegate
{
public:
    using LaunchOptions = std::map<std::string, std::string>;

    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application& application, const LaunchOptions& options) = 0;
    virtual void didBecomeActive(Application& application) = 0;
    virtual void willEnterForeground(Application& application) = 0;
    virtual void willResignActive(Application& application) = 0;
    virtual void didEnterBackground(Application& application) = 0;
    virtual void willTerminate(Application& application) = 0;
    virtual void didReceiveMemoryWarning(Application& application) = 0;
    virtual bool openURL(Application& application, const std::string& url, const std::string* sourceApplication,
                         const std::string* annotation) = 0;
    virtual bool openFiles(Application& application, const std::vector<std::string>& paths) = 0;
    // NSUserActivity: its type and, for web browsing, the page's URL.
    virtual bool continueUserActivity(Application& application, const std::string& activityType, const std::string& webpageURL) = 0;
    // The answers to registerForRemoteNotifications: the device token's bytes, or why there is none.
    virtual void didRegisterForRemoteNotifications(Application& application, const std::vector<uint8_t>& deviceToken) = 0;
    virtual void didFailToRegisterForRemoteNotifications(Application& application, const ns::Error& error) = 0;
};

// UIApplication sharedApplication. Badge, idle timer, status bar, background tasks and
// notification registration are observable state; openURL is recorded, never handed to a
// browser; exit goes through a replaceable handler (the process exits by default).
class Application final : public host::InputSink
{
public:
    static constexpr uint64_t kBackgroundTaskInvalid = UINT64_MAX;
    static constexpr const char* kRemoteNotificationLaunchKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
    static constexpr const char* kUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";
    static constexpr const char* kDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
    static constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";

    static Application& shared();

    // Back to launch state: no delegate, badge 0, the profile's launch orientation, nothing
    // recorded, the default exit handler.
    void reset();

    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationDelegate* delegate() const { return delegate_; }

    // UIApplicationMain's launch: didFinishLaunching, then didBecomeActive. The caller runs
    // the main run loop afterwards.
    void launch(const ApplicationDelegate::LaunchOptions& options = {});

    int64_t applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int64_t number);
    bool idleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled);
    // UIInterfaceOrientation 1-4.
    int32_t statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(int32_t orientation) { statusBarOrientation_ = orientation; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }

    bool openURL(const std::string& url);

    uint64_t beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(uint64_t task);
    // The system ends background time: every running task's expiration handler runs.
    void expireBackgroundTasks();
    size_t runningBackgroundTasks() const { return backgroundTasks_.size(); }

    void registerForRemoteNotificationTypes(int32_t types);
    void registerUserNotificationSettings(int32_t types);
    void registerForRemoteNotifications();

    // Ends the process with the status through the exit handler.
    void exit(int status);
    void setExitHandler(std::function<void(int)> handler) { exitHandler_ = std::move(handler); }

    // What the application was asked to do, one line each ("openURL x", "endBackgroundTask 1").
    std::vector<std::string> log() const;

    // The lifecycle lines of the input script: background, foreground, memory-warning,
    // alert-button, quit and the push registration's answers (push-token, push-error, an error of
    // the Cocoa domain) reach the delegate (or the top alert) as iOS would send them.
    void deliver(const host::InputEvent& event) override;

private:
    Application();
    void record(std::string line);

    ApplicationDelegate* delegate_ = nullptr;
    int64_t badge_ = 0;
    bool idleTimerDisabled_ = false;
    int32_t statusBarOrientation_ = 1;
    bool statusBarHidden_ = false;
    uint64_t nextTask_ = 1;
    std::map<uint64_t, std::function<void()>> backgroundTasks_;
    std::function<void(int)> exitHandler_;
    mutable pthread_mutex_t logLock_ = PTHREAD_MUTEX_INITIALIZER;
    std::vector<std::string> log_;
};

} // namespace platform::ui
