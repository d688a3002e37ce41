#include "platform/host/uikit/Application.h"

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/core/MutexLocker.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/uikit/AlertView.h"
#include "platform/host/uikit/Device.h"

#include <cstdio>
#include <cstdlib>

namespace platform::ui {

Application& Application::shared()
{
    static Application application;
    return application;
}

Application::Application()
{
    reset();
}

void Application::reset()
{
    delegate_ = nullptr;
    badge_ = 0;
    idleTimerDisabled_ = false;
    statusBarOrientation_ = int32_t(host::DeviceProfile::current().launchOrientation);
    // A fresh launch holds the device as the profile launches it.
    Device::reset();
    statusBarHidden_ = false;
    backgroundTasks_.clear();
    exitHandler_ = [](int status) { std::exit(status); };
    host::MutexLocker locked(logLock_);
    log_.clear();
}

void Application::record(std::string line)
{
    host::MutexLocker locked(logLock_);
    log_.push_back(std::move(line));
}

std::vector<std::string> Application::log() const
{
    host::MutexLocker locked(logLock_);
    return log_;
}

void Application::launch(const ApplicationDelegate::LaunchOptions& options)
{
    if (!delegate_)
        return;
    delegate_->didFinishLaunching(*this, options);
    delegate_->didBecomeActive(*this);
}

void Application::setApplicationIconBadgeNumber(int64_t number)
{
    badge_ = number;
    record("setApplicationIconBadgeNumber " + std::to_string(number));
}

void Application::setIdleTimerDisabled(bool disabled)
{
    idleTimerDisabled_ = disabled;
    record(disabled ? "setIdleTimerDisabled 1" : "setIdleTimerDisabled 0");
}

bool Application::openURL(const std::string& url)
{
    record("openURL " + url);
    std::fprintf(stderr, "ravelmoor: openURL %s (recorded, not opened)\n", url.c_str());
    return true;
}

uint64_t Application::beginBackgroundTask(std::function<void()> expirationHandler)
{
    uint64_t task = nextTask_++;
    backgroundTasks_[task] = std::move(expirationHandler);
    record("beginBackgroundTask " + std::to_string(task));
    return task;
}

void Application::endBackgroundTask(uint64_t task)
{
    if (backgroundTasks_.erase(task))
        record("endBackgroundTask " + std::to_string(task));
}

void Application::expireBackgroundTasks()
{
    std::map<uint64_t, std::function<void()>> running = backgroundTasks_;
    for (auto& [task, handler] : running) {
        if (handler && backgroundTasks_.count(task))
            handler();
    }
}

void Application::registerForRemoteNotificationTypes(int32_t types)
{
    record("registerForRemoteNotificationTypes " + std::to_string(types));
}

void Application::registerUserNotificationSettings(int32_t types)
{
    record("registerUserNotificationSettings " + std::to_string(types));
}

void Application::registerForRemoteNotifications()
{
    record("registerForRemoteNotifications");
}

void Application::exit(int status)
{
    record("exit " + std::to_string(status));
    exitHandler_(status);
}

void Application::deliver(const host::InputEvent& event)
{
    using Kind = host::InputEvent::Kind;
    if (event.kind == Kind::alertButton) {
        AlertView::clickTopButton(event.value);
        return;
    }
    if (event.kind == Kind::memoryWarning) {
        if (delegate_)
            delegate_->didReceiveMemoryWarning(*this);
        ns::NotificationCenter::defaultCenter().post({kDidReceiveMemoryWarningNotification, this, {}});
        return;
    }
    if (!delegate_)
        return;
    switch (event.kind) {
    case Kind::background:
        delegate_->willResignActive(*this);
        delegate_->didEnterBackground(*this);
        ns::NotificationCenter::defaultCenter().post({kDidEnterBackgroundNotification, this, {}});
        break;
    case Kind::foreground:
        delegate_->willEnterForeground(*this);
        delegate_->didBecomeActive(*this);
        break;
    case Kind::quit:
        delegate_->willTerminate(*this);
        break;
    case Kind::pushToken: {
        // The script's reader has checked the digits.
        std::vector<uint8_t> token;
        for (size_t i = 0; i + 1 < event.text.size(); i += 2)
            token.push_back(uint8_t(std::stoi(event.text.substr(i, 2), nullptr, 16)));
        delegate_->didRegisterForRemoteNotifications(*this, token);
        break;
    }
    case Kind::pushError:
        delegate_->didFailToRegisterForRemoteNotifications(*this, {ns::Error::kCocoaDomain, event.value});
        break;
    default:
        break;
    }
}

} // namespace platform::ui
