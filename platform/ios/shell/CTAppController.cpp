#include "platform/ios/shell/CTAppController.h"

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "platform/host/darwin/MachTime.h"
#include "platform/host/darwin/Random.h"
#include "platform/host/foundation/Bundle.h"
#include "platform/host/foundation/PropertyList.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Timer.h"
#include "platform/host/uikit/AlertView.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/ImageView.h"
#include "platform/host/uikit/Pasteboard.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTApplication.h"
#include "platform/ios/shell/CTDefaultImageViewController.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStandaloneViewController.h"
#include "platform/ios/shell/InitialContent.h"
#include "platform/ios/shell/RuntimeServices.h"
#include "platform/ios/shell/TarnyxRuntime.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewClient.h"
#include "player/core/CTGlobals.h"
#include "player/core/FrameContent.h"
#include "player/core/RemoteNotificationTargets.h"
#include "player/core/SensorEventSource.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace platform {

namespace {

std::string parentFolder(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Content from format version 14 on restarts the stage view's frame pump when the application
// becomes active (display link) or resigns (the background timer).
constexpr int32_t kFramePumpRestartVersion = 14;

void restartFramePump(CTPlayer& player, bool background)
{
    if (player.stageView && player.swfVersion() >= kFramePumpRestartVersion)
        player.stageView->restartAnimation(background);
}

// The player's open windows are drawn once its minimum render interval has passed since the last
// drawing.
void renderWhenDue(CTPlayer& player)
{
    const int32_t now = player.clockMs();
    if (!player.frameContent || now - player.lastRenderTime < player.minRenderInterval)
        return;
    player.lastRenderTime = now;
    player.frameContent->renderViews();
}

// A drain of the player's messages may take the root movie's frame interval divided by 0.33.
int32_t drainBudgetMs(const CTPlayer& player)
{
    return int32_t(player.framePeriodMs / 0.33);
}

#ifndef NDEBUG
// The telemetry settings the companion may set; anything else on its board is ignored.
constexpr const char* kCompanionKeys[] = {
    "TelemetryAddress", "TelemetryPort", "SamplerEnabled", "CPUCapture", "DisplayObjectCapture", "Stage3DCapture",
    "ScriptObjectAllocationTraces", "AllGCAllocationTraces", "GCAllocationTracesThreshold", "SWFDataEnabled",
};

bool printableValue(const std::string& value)
{
    return std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
}
#endif

} // namespace

CTAppController::CTAppController(std::vector<std::string> processArguments, RuntimeServices& services)
    : processArguments_(std::move(processArguments)), services_(services)
{
}

CTAppController::~CTAppController()
{
    stopRedrawTimer();
    stopPlayerTimer();
    if (runtime_ && runtime_ == TarnyxRuntime::current())
        runtime_->setDelegate(nullptr);
}

gc::HeapSettings CTAppController::launchHeapSettings()
{
    // The list cookie guards list lengths against forged values: a random one, never 0 (0 would
    // switch the guard off), rather than a clock reading that is easy to guess.
    gc::HeapSettings settings;
    settings.initialPages = 256;
    settings.decommitFree = false;
    do {
        settings.cookie = darwin::arc4random();
    } while (settings.cookie == 0);
    return settings;
}

CTPlayer* CTAppController::player() const
{
    return runtime_ && runtime_ == TarnyxRuntime::current() ? runtime_->player() : nullptr;
}

bool CTAppController::didFinishLaunching(ui::Application&, const LaunchOptions& options)
{
    launchOptions_ = options;
    applicationDidFinishLaunching();
    auto payload = options.find(ui::Application::kRemoteNotificationLaunchKey);
    if (!haveEnteredQvm_ && payload != options.end()) {
        // The payload arrives as "key=value" pairs joined by "&".
        std::map<std::string, std::string> entries;
        size_t at = 0;
        const std::string& text = payload->second;
        while (at <= text.size()) {
            size_t end = std::min(text.find('&', at), text.size());
            std::string pair = text.substr(at, end - at);
            size_t equals = pair.find('=');
            if (!pair.empty())
                entries[pair.substr(0, equals)] = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
            at = end + 1;
        }
        CTAppDescriptor::activeDescriptor().notificationPayload = entries;
    }
    return true;
}

void CTAppController::applicationDidFinishLaunching()
{
    launchTimeUs_ = darwin::absoluteTime() / 1000;
    gc::platformInitEntryLock();
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(launchHeapSettings());

    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    const ns::Bundle* bundle = ns::Bundle::main();
    std::string applicationDirectory = parentFolder(bundle ? bundle->bundlePath() : std::string("./app"));
    std::string content = descriptor.initialWindowContent();
    if (startsWith(content, "http://"))
        content = "Tarnyx.app/TestApps/URL/application.xml";
    std::string contentDirectory = parentFolder(applicationDirectory + "/" + content);

    readCompanionSettings();
    debuggerMode_ = descriptor.debugMode();
    haveEnteredQvm_ = autoExited_ = inResignation_ = playerWasPaused_ = false;
    asyncNotificationPending_ = false;
    openQueue_.clear();
    bgTask_ = ui::Application::kBackgroundTaskInvalid;
    launchOrientation_ = 1;
    defaultImageViewController_ = std::make_unique<CTDefaultImageViewController>([this](int32_t orientation) { storeLaunchOrientation(orientation); });
    std::string debugHost = debuggerMode_ ? descriptor.debugHost() : std::string();

    runtime_ = &TarnyxRuntime::instance();
    runtime_->setDelegate(this);
    runtime_->start(applicationDirectory, contentDirectory, debuggerMode_, debugHost, services_);
    ns::performAfterDelay([this] { enterQVM(); }, 0);
    // The launch image shows from now until the stage is first shown: the window's root, once
    // there is a window.
    if (window_) {
        const ui::Size screen = ui::Screen::main().bounds();
        window_->setFrame({0, 0, screen.width, screen.height});
        window_->setRootViewController(defaultImageViewController_.get());
        window_->makeKeyAndVisible();
    } else {
        defaultImageViewController_->view();
    }
    if (CTPlayer* platformPlayer = player())
        platformPlayer->startupTime = launchTimeUs_;
}

void CTAppController::showController(CTStandaloneViewController& controller)
{
    controller_ = &controller;
    controller.setApplicationDelegate(this);
    // The window lets the launch controller's view go before the image moves on.
    if (window_)
        window_->setRootViewController(&controller);
    ui::View* view = controller.view();
    std::unique_ptr<ui::ImageView> image = defaultImageViewController_ ? defaultImageViewController_->detachImageView() : nullptr;
    if (!image)
        return;
    view->addSubview(image.get());
    controller.storeImageView(std::move(image));
}

void CTAppController::stageLoaded()
{
    if (!defaultImageViewController_)
        return;
    defaultImageViewController_->stageLoaded();
    defaultImageViewController_.reset();
}

void CTAppController::stopListeningForLaunchRotation()
{
    if (defaultImageViewController_)
        defaultImageViewController_->stopListeningForRotation();
}

void CTAppController::readCompanionSettings()
{
#ifndef NDEBUG
    // Only a private board, and only lines of known settings: the general board is open to every
    // application on the device.
    ui::Pasteboard* board = ui::Pasteboard::withName(kCompanionPasteboard, false);
    if (!board || !board->containsType(kCompanionSettingsType))
        return;
    std::vector<uint8_t> data = board->dataForType(kCompanionSettingsType);
    std::string text(data.begin(), data.end());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        bool known = std::any_of(std::begin(kCompanionKeys), std::end(kCompanionKeys),
                                 [&key](const char* name) { return key == name; });
        if (known && printableValue(value))
            services_.configureTelemetry(key, value);
    }
#endif
}

void CTAppController::enterQVM()
{
    std::vector<std::string> arguments;
    if (!openQueue_.empty()) {
        if (!processArguments_.empty())
            arguments.push_back(processArguments_.front());
        arguments.insert(arguments.end(), openQueue_.begin(), openQueue_.end());
    } else {
        arguments = processArguments_;
    }
    if (arguments.size() > 1 && arguments[1] == "-RegisterForSystemEvents")
        arguments.erase(arguments.begin() + 1);
    haveEnteredQvm_ = true;
    CTPlayer* platformPlayer = player();
    CTApplication::shared().setPlatformPlayer(platformPlayer);
    CTPlayer::runEntry(platformPlayer, [&] { descriptorIntoScriptEngine(arguments); });
    openQueue_.clear();
    // The player's activation delivers "activate" to every listener of it, the application
    // object's among them.
    CTPlayer::runEntry(platformPlayer, [&] {
        if (platformPlayer)
            platformPlayer->setActive(true);
    });
}

void CTAppController::descriptorIntoScriptEngine(const std::vector<std::string>& arguments)
{
    const ns::Bundle* bundle = ns::Bundle::main();
    std::string path = (bundle ? bundle->resourcePath() : std::string(".")) + "/" + kApplicationDescriptorPath;
    // An unreadable descriptor is a script error: the rest of the step does not run.
    if (!services_.loadApplicationDescriptor(path))
        return;
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    descriptor.args = arguments;
    services_.setApplicationIdentity(descriptor.appID(), TarnyxRuntime::kRuntimeVersion);
    if (CTPlayer* platformPlayer = player())
        platformPlayer->resolveAgainstPlayerUrl = descriptor.resolveURLAgainstRootSWF();
    int32_t error = 0;
    if (!InitialContent::start(descriptor, *runtime_, error))
        services_.dispatchApplicationEvent("error " + std::to_string(error));
}

void CTAppController::rootMoviePlayable()
{
    CTPlayer* platformPlayer = player();
    if (initialInvokeSent_ || !platformPlayer)
        return;
    initialInvokeSent_ = true;
    CTPlayer::runEntry(platformPlayer, [&] {
        InitialContent::initialInvoke(CTAppDescriptor::activeDescriptor(), *platformPlayer, services_);
    });
}

void CTAppController::didBecomeActive(ui::Application& application)
{
    if (CTAppDescriptor::activeDescriptor().pushNotificationEnabled())
        application.setApplicationIconBadgeNumber(0);
    if (!inResignation_)
        return;
    inResignation_ = false;
    services_.setSoundInactive(false);
    CTPlayer* platformPlayer = player();
    CTPlayer::runEntry(platformPlayer, [&] {
        if (isAudioAllowedInBackground() && services_.mixerExists())
            services_.setMixerBackgroundMode(false);
        if (platformPlayer) {
            restartFramePump(*platformPlayer, false);
            platformPlayer->applicationActive = true;
            platformPlayer->handlePlayerEvent(kPlatformEventActivation, nullptr);
        }
        if (isBackgroundTaskRunning()) {
            application.endBackgroundTask(bgTask_);
            bgTask_ = ui::Application::kBackgroundTaskInvalid;
        }
        if (playerWasPaused_) {
            if (platformPlayer)
                platformPlayer->resume();
            playerWasPaused_ = false;
        }
        if (platformPlayer)
            platformPlayer->setActive(true);
        services_.dispatchInvoke({}, "");
        if (startsWith(ui::Device::current().machine(), "iPad3"))
            startRedrawTimer(250);
    });
}

void CTAppController::willResignActive(ui::Application&)
{
    if (inResignation_)
        return;
    inResignation_ = true;
    services_.setSoundInactive(true);
    CTPlayer* platformPlayer = player();
    CTPlayer::runEntry(platformPlayer, [&] {
        if (isAudioAllowedInBackground() && services_.mixerExists())
            services_.setMixerBackgroundMode(true);
        stopRedrawTimer();
        if (platformPlayer) {
            restartFramePump(*platformPlayer, true);
            platformPlayer->setActive(false);
        }
        // The stage as it stands is drawn, unless the alert that waits for a debugger is up.
        if (platformPlayer && !platformPlayer->debuggerAlertShowing)
            renderWhenDue(*platformPlayer);
        if (platformPlayer) {
            platformPlayer->handlePlayerEvent(kPlatformEventDeactivation, nullptr);
            platformPlayer->applicationActive = false;
        }
    });
}

bool CTAppController::isAudioAllowedInBackground()
{
    std::vector<std::string> modes = CTAppDescriptor::backgroundModes();
    return std::find(modes.begin(), modes.end(), "audio") != modes.end() && playingSoundCount() > 0;
}

int32_t CTAppController::playingSoundCount() const
{
    CTPlayer* platformPlayer = player();
    return platformPlayer ? platformPlayer->activeSoundCount : 0;
}

bool CTAppController::isLocationUpdateEnabled()
{
    CTPlayer* platformPlayer = player();
    player::CTGlobals* globals = platformPlayer ? platformPlayer->globals() : nullptr;
    player::SensorEventSource* location = globals && globals->virtualGlobals ? globals->virtualGlobals->geolocationSource() : nullptr;
    if (!location || location->listenerCount() == 0)
        return false;
    return ui::Device::current().systemVersionNumber() < 7 || !location->isMuted();
}

void CTAppController::didEnterBackground(ui::Application& application)
{
    willResignActive(application);
    CTPlayer* platformPlayer = player();
    CTPlayer::runEntry(platformPlayer, [&] {
        // The text being edited stays in view behind the keyboard while the application is away.
        if (coreplayer::ViewClient* client = platformPlayer && platformPlayer->view() ? platformPlayer->view()->client() : nullptr;
            client && client->isSoftKeyboardActive())
            client->scrollEditTextIntoView();
        if (CTAppDescriptor::activeDescriptor().exitsOnSuspend())
            return;
        for (const std::string& mode : CTAppDescriptor::backgroundModes()) {
            if ((mode == "audio" && playingSoundCount() > 0) || (mode == "location" && isLocationUpdateEnabled()))
                return;
        }
        if (platformPlayer && platformPlayer->executeInBackground) {
            bgTask_ = application.beginBackgroundTask([this] { endBackgroundTask(); });
            return;
        }
        dispatchSuspendEvent();
        playerWasPaused_ = true;
        if (platformPlayer)
            platformPlayer->pause();
    });
}

void CTAppController::dispatchSuspendEvent()
{
    services_.dispatchApplicationEvent("suspend");
}

void CTAppController::endBackgroundTask()
{
    CTPlayer* platformPlayer = player();
    CTPlayer::runEntry(platformPlayer, [&] {
        dispatchSuspendEvent();
        playerWasPaused_ = true;
        if (platformPlayer)
            platformPlayer->pause();
    });
    ui::Application::shared().endBackgroundTask(bgTask_);
    bgTask_ = ui::Application::kBackgroundTaskInvalid;
}

bool CTAppController::openURL(ui::Application&, const std::string& url, const std::string* sourceApplication,
                              const std::string* annotation)
{
    std::optional<std::string> annotationText;
    if (annotation)
        annotationText = ns::PropertyList::string(*annotation).toXml();
    if (!haveEnteredQvm_) {
        holdForInitialInvoke(url, sourceApplication ? std::optional<std::string>(*sourceApplication) : std::nullopt,
                             annotationText);
        return true;
    }
    CTPlayer* platformPlayer = player();
    CTPlayer::runEntry(platformPlayer, [&] {
        if (platformPlayer && platformPlayer->apiVersion < 25)
            services_.dispatchInvoke({url}, "");
        else
            services_.dispatchInvoke({url, sourceApplication ? std::optional<std::string>(*sourceApplication) : std::nullopt,
                                      annotationText},
                                     "openUrl");
    });
    return true;
}

void CTAppController::holdForInitialInvoke(const std::string& url, const std::optional<std::string>& sourceApplication,
                                           const std::optional<std::string>& annotation)
{
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    descriptor.urlToOpen = url;
    descriptor.sourceApp = sourceApplication;
    descriptor.annotation = annotation;
}

bool CTAppController::continueUserActivity(ui::Application&, const std::string& activityType, const std::string& webpageURL)
{
    if (activityType != ui::Application::kUserActivityTypeBrowsingWeb)
        return true;
    if (!haveEnteredQvm_) {
        holdForInitialInvoke(webpageURL, std::nullopt, std::nullopt);
        return true;
    }
    CTPlayer* platformPlayer = player();
    CTPlayer::runEntry(platformPlayer, [&] {
        services_.dispatchInvoke({webpageURL}, platformPlayer && platformPlayer->apiVersion >= 25 ? "openUrl" : "");
    });
    return true;
}

bool CTAppController::openFiles(ui::Application&, const std::vector<std::string>& paths)
{
    if (haveEnteredQvm_) {
        CTPlayer::runEntry(player(), [&] { services_.dispatchInvoke(std::vector<std::optional<std::string>>(paths.begin(), paths.end()), ""); });
        return true;
    }
    if (processArguments_.size() > 1 && startsWith(processArguments_[1], "-psn_"))
        openQueue_.insert(openQueue_.end(), paths.begin(), paths.end());
    return true;
}

void CTAppController::didRegisterForRemoteNotifications(ui::Application&, const std::vector<uint8_t>& deviceToken)
{
    CTPlayer* platformPlayer = player();
    if (!platformPlayer || !platformPlayer->globals())
        return;
    static const char kHex[] = "0123456789abcdef";
    std::string tokenId;
    for (uint8_t byte : deviceToken)
        tokenId += {kHex[byte >> 4], kHex[byte & 15]};
    CTPlayer::runEntry(platformPlayer, [&] { platformPlayer->globals()->remoteNotificationTargets().deliverToken(tokenId); });
}

void CTAppController::didFailToRegisterForRemoteNotifications(ui::Application&, const ns::Error& error)
{
    CTPlayer* platformPlayer = player();
    if (!platformPlayer || !platformPlayer->globals())
        return;
    CTPlayer::runEntry(platformPlayer,
                       [&] { platformPlayer->globals()->remoteNotificationTargets().deliverRegistrationFailure(error.code); });
}

void CTAppController::notifyASyncMessages()
{
    if (asyncNotificationPending_.exchange(true))
        return;
    ns::performOnMainThread([this] { processASyncMessages(); }, false);
}

void CTAppController::processASyncMessages()
{
    CTPlayer* platformPlayer = player();
    if (platformPlayer)
        CTPlayer::runEntry(platformPlayer, [&] { platformPlayer->processAsyncMessages(drainBudgetMs(*platformPlayer)); });
    // Cleared also when the heap refused entry: a flag left set would stop every later wake-up.
    asyncNotificationPending_ = false;
}

void CTAppController::startRedrawTimer(int32_t milliseconds)
{
    stopRedrawTimer();
    redrawTimer_ = ns::Timer::scheduled(milliseconds / 1000.0, false, [this](ns::Timer&) {
        redrawTimer_.reset();
        if (CTPlayer* platformPlayer = player()) {
            platformPlayer->fullRedrawPending = true;
            ++redraws_;
        }
    });
}

void CTAppController::stopRedrawTimer()
{
    if (redrawTimer_)
        redrawTimer_->invalidate();
    redrawTimer_.reset();
}

void CTAppController::startPlayerTimer(int32_t milliseconds)
{
    stopPlayerTimer();
    playerTimer_ = ns::Timer::scheduled(milliseconds / 1000.0, true, [this](ns::Timer&) { playerTimerAction(); });
}

void CTAppController::stopPlayerTimer()
{
    if (playerTimer_)
        playerTimer_->invalidate();
    playerTimer_.reset();
}

void CTAppController::playerTimerAction()
{
    CTPlayer* platformPlayer = player();
    if (!platformPlayer)
        return;
    CTPlayer::runEntry(platformPlayer, [&] {
        platformPlayer->doPlay(1);
        platformPlayer->timerGlue().serviceStreams();
        platformPlayer->processAsyncMessages(drainBudgetMs(*platformPlayer));
    });
}

void CTAppController::didReceiveMemoryWarning(ui::Application&)
{
    std::fprintf(stderr, "Application received a memory warning from the system.\n");
    CTPlayer::runEntry(player(), [] {
        if (gc::GCHeap* heap = gc::GCHeap::instance()) {
            heap->releaseMemory(4294967295u);
            heap->decommitFreePages();
        }
    });
}

int32_t CTAppController::supportedInterfaceOrientations(bool withWindow, int32_t controllerAspectRatio)
{
    if (ui::Device::current().systemVersionNumber() < 8)
        return 30;
    int32_t mask = 30;
    const ns::Bundle* bundle = ns::Bundle::main();
    std::string ratio = bundle ? bundle->infoString("CTAspectRatio") : std::string();
    if (ratio == "landscape")
        mask = 24;
    else if (ratio == "portrait")
        mask = 6;
    if (!withWindow)
        return mask;
    int32_t orientation = ui::Application::shared().statusBarOrientation();
    if (orientation == 3 || orientation == 4)
        mask |= 24;
    else if (orientation == 1 || orientation == 2)
        mask |= 6;
    else
        mask = 30;
    if (controllerAspectRatio == 1)
        mask |= 6;
    else if (controllerAspectRatio == 2)
        mask |= 24;
    else if (controllerAspectRatio == 3)
        mask = 30;
    return mask;
}

void CTAppController::willTerminate(ui::Application& application)
{
    if (autoExited_)
        return;
    autoExited_ = true;
    inSystemInitiatedExitSequence_ = true;
    CTPlayer* platformPlayer = player();
    CTPlayer::runEntry(platformPlayer, [&] {
        services_.setAutoExit(false);
        services_.dispatchApplicationEvent("exiting");
    });
    stopPlayerTimer();
    stopRedrawTimer();
    TarnyxRuntime::destroyInstance();
    runtime_ = nullptr;
    std::fflush(stdout);
    application.exit(exitCode_);
}

void CTAppController::showUncompiledScriptAlert()
{
    if (uncompiledAlertShown_)
        return;
    uncompiledAlertShown_ = true;
    ui::AlertView(kUncompiledScriptTitle,
                  "Your application is attempting to run uncompiled QuillScript, probably due to the use of an "
                  "embedded SWF. This is unsupported on iOS. See the Quorvel Developer Connection website for more "
                  "info.",
                  nullptr, {"Continue"})
        .show();
}

} // namespace platform
