#include "platform/ios/shell/CTPlayer.h"

#include "diagnostics/telemetry/SocketTransport.h"
#include "platform/host/core/DeviceProfile.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/UserDefaults.h"
#include "platform/host/uikit/AlertView.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/Screen.h"
#include "platform/ios/shell/CTAppController.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayerConfiguration.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/shell/CTWindow.h"
#include "platform/ios/shell/CocoaNetMonitor.h"
#include "platform/ios/shell/IOSViewClient.h"
#include "platform/ios/shell/PlayerViewScriptEvents.h"
#include "platform/ios/shell/TarnyxBundle.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewClient.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "legacy/ScriptObject.h"
#include "render/gpu/DisplayParams.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// The player's own scope inside an entry: its hooks do nothing, it marks the nesting.
class PlayerEntryScope
{
public:
    explicit PlayerEntryScope(CTPlayer* player) : player_(player)
    {
        if (player_)
            ++player_->doPlayNesting;
    }
    ~PlayerEntryScope()
    {
        if (player_)
            --player_->doPlayNesting;
    }
    PlayerEntryScope(const PlayerEntryScope&) = delete;
    PlayerEntryScope& operator=(const PlayerEntryScope&) = delete;

private:
    CTPlayer* player_;
};

struct EntryState
{
    CTPlayer* player;
    const std::function<void()>* work;
    bool finished = false;
};

bool equalsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

bool parseBoolean(const char* text)
{
    return text && (equalsIgnoringCase(text, "true") || equalsIgnoringCase(text, "on") || std::atoi(text) != 0);
}

} // namespace

CTPlayer::CTPlayer(player::ASyncManager& asyncManager, gc::GC* collector, player::CTGlobals* globals)
    : CorePlayer(asyncManager, collector, globals), glue_(std::make_unique<CTPlayerTimerGlue>(*this))
{
    initBaseUrlText();
    createGLContext();
    setInputMode(2);
}

CTPlayer::~CTPlayer()
{
    glue_->killTimers();
    // Script's objects may be finalized after the player.
    for (StageViewSubview* subview : std::vector<StageViewSubview*>(stageViewSubviews))
        subview->playerGone();
}

bool CTPlayer::requestFrameReport(int32_t reason)
{
    if (reason != 1 && reason != 2)
        return false;
    writeFrameRateReport();
    return true;
}

bool CTPlayer::runEntry(CTPlayer* player, const std::function<void()>& work)
{
    EntryState entry{player, &work};
    CorePlayer::enter(
        player,
        [](CorePlayer*, void* context) {
            auto* state = static_cast<EntryState*>(context);
            PlayerEntryScope scope(state->player);
            (*state->work)();
            state->finished = true;
        },
        &entry);
    return entry.finished;
}

void CTPlayer::createGLContext()
{
    const int32_t engine = CTPlayerConfiguration::renderingEngineType();
    if (engine == CTPlayerConfiguration::kEngineGpu) {
        glContext_ = eagl::Context::create(eagl::kOpenGLES2);
        if (glContext_) {
            eagl::Context::setCurrent(glContext_.get());
            renderingApi = 3;
            renderMode = kRenderGpu;
            return;
        }
    }
    if (engine == CTPlayerConfiguration::kEngineDirect) {
        glContext_ = eagl::Context::create(eagl::kOpenGLES3);
        if (!glContext_)
            glContext_ = eagl::Context::create(eagl::kOpenGLES2);
        if (glContext_) {
            eagl::Context::setCurrent(glContext_.get());
            renderingApi = 4;
            renderMode = kRenderGpu;
            return;
        }
    }
    renderingApi = 1;
    glContext_ = eagl::Context::create(eagl::kOpenGLES1);
    if (glContext_)
        eagl::Context::setCurrent(glContext_.get());
}

std::unique_ptr<player::NetMonitor> CTPlayer::makeNetMonitor()
{
    return std::make_unique<CocoaNetMonitor>(*this);
}

void CTPlayer::applySystemIdleMode()
{
    ui::Application& application = ui::Application::shared();
    application.setIdleTimerDisabled(false);
    if (systemIdleMode == 1)
        application.setIdleTimerDisabled(true);
}

void CTPlayer::showAlert(const char* title, const char* message)
{
    ui::AlertView(title ? title : "", message ? message : "", nullptr, {" Cancel ? ", " OK ? "}).show();
}

void CTPlayer::logLine(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
}

bool CTPlayer::setInputMode(int32_t mode)
{
    if (mode != 0 && (mode & supportedInputModes()) == 0)
        return false;
    multitouchInputMode = mode;
    return true;
}

std::vector<std::string> CTPlayer::offeredGestures() const
{
    return {"gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap", "gestureSwipe"};
}

int32_t CTPlayer::maxTouchPoints()
{
    return ui::Device::current().userInterfaceIdiom() == ui::Device::kPad ? 11 : 5;
}

bool CTPlayer::backgroundExecutionAllowed()
{
    if (!backgroundModesAllow_) {
        bool allow = false;
        for (const std::string& mode : CTAppDescriptor::backgroundModes())
            allow = allow || mode == "audio" || mode == "location";
        backgroundModesAllow_ = allow;
    }
    return *backgroundModesAllow_ || executeInBackground;
}

bool CTPlayer::openUrl(const char* url, const char*)
{
    return url && openUrlWithVariables(url, std::string());
}

bool CTPlayer::openUrlWithVariables(const std::string& given, const std::string& variables)
{
    size_t start = given.find_first_not_of("\t\n\r ");
    std::string url = start == std::string::npos ? std::string() : given.substr(start);
    if (!variables.empty() &&
        !(url.size() >= variables.size() && url.compare(url.size() - variables.size(), variables.size(), variables) == 0))
        url += (url.find('?') == std::string::npos ? "?" : "&") + variables;
    if (url.empty())
        return false;
    // A URL is kept as given from content version 15; before, or when it holds characters a URL
    // cannot, the bytes outside the URL set are escaped.
    bool plain = true;
    for (unsigned char c : url)
        plain = plain && c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' && c != '`' &&
                c != '{' && c != '|' && c != '}';
    if (!plain || swfVersion() <= 14) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string escaped;
        for (unsigned char c : url) {
            if (c > 0x20 && c < 0x7F && !std::strchr("\"<>\\^`{|}", c))
                escaped += char(c);
            else
                escaped += {'%', kHex[c >> 4], kHex[c & 15]};
        }
        url = escaped;
    }
    return ui::Application::shared().openURL(url);
}

int32_t CTPlayer::pushNotificationStyles(const char** names, int32_t capacity)
{
    static const char* const styles[] = {"alert", "sound", "badge"};
    for (int32_t i = 0; i < capacity && i < 3; ++i)
        names[i] = styles[i];
    return 3;
}

int32_t CTPlayer::setPushNotificationStyles(const char* const* names, int32_t count)
{
    std::vector<std::string> styles(names, names + (names ? count : 0));
    return registerForNotifications(count > 0 ? &styles : nullptr);
}

int32_t CTPlayer::registerForNotifications(const std::vector<std::string>* styles)
{
    int32_t mask = 7;
    if (styles && !styles->empty()) {
        mask = 0;
        for (const std::string& style : *styles) {
            if (style == "alert")
                mask |= 4;
            else if (style == "sound")
                mask |= 2;
            else if (style == "badge")
                mask |= 1;
            else
                return -1;
        }
    }
    registerNotificationTypes(mask);
    return mask;
}

void CTPlayer::registerNotificationTypes(int32_t mask)
{
    ui::Application& application = ui::Application::shared();
    if (ui::Device::current().systemVersionNumber() >= 8) {
        application.registerUserNotificationSettings(mask);
        application.registerForRemoteNotifications();
    } else {
        application.registerForRemoteNotificationTypes(mask);
    }
}

bool CTPlayer::pingbackEnabled()
{
    return CTAppDescriptor::activeDescriptor().enablePingback();
}

void CTPlayer::setContentSize(int32_t width, int32_t height)
{
    if (stageView)
        stageView->setContentSize(width, height);
}

void CTPlayer::mouseEvent(int32_t kind, int32_t x, int32_t y)
{
    if (!mapTouchToMouse || !view_)
        return;
    // The touch screen counts its own taps: a second tap arrives as a double click.
    switch (kind) {
    case kMouseDown:
        view_->onMouseMove(x, y, true);
        view_->onMouseDown(x, y, 1);
        break;
    case kMouseUp:
        view_->onMouseUp(x, y, 1);
        break;
    default:
        view_->onMouseMove(x, y, false);
        break;
    }
}

void CTPlayer::doubleClick(int32_t x, int32_t y)
{
    if (view_)
        view_->onDoubleClick(x, y, 2);
}

void CTPlayer::touchEvent(const TouchEventData& data)
{
    if (view_ && inputMode() == kTouchPointInputMode)
        view_->onTouch(data);
}

void CTPlayer::gestureEvent(const GestureEventData& data)
{
    if (view_ && inputMode() == kGestureInputMode)
        view_->onGesture(data);
}

void CTPlayer::createViewAndWindow(CTStageView& view)
{
    view_ = std::make_unique<coreplayer::View>(this, &movieContent().mainList());
    // The player's first window takes its View's render mode.
    ensureWindow().options.renderMode = view_->renderMode();
    ensureWindow().adoptStageWindow(view.window());
    view_->setClient(std::make_unique<coreplayer::IOSViewClient>(view_.get(), &view, textEditServices));
    if (!viewScriptEvents_)
        viewScriptEvents_ = std::make_unique<coreplayer::PlayerViewScriptEvents>(*this);
    view_->setScriptEvents(viewScriptEvents_.get());
    for (StageViewSubview* subview : std::vector<StageViewSubview*>(stageViewSubviews))
        subview->stageViewCame();
}

CTStageView* CTPlayer::shownStageView() const
{
    if (stageView)
        return stageView;
    coreplayer::ViewClient* client = view_ ? view_->client() : nullptr;
    return client ? client->shownOn() : nullptr;
}

CTWindow& CTPlayer::ensureWindow()
{
    if (!window_)
        window_ = std::make_unique<CTWindow>(this, nullptr);
    return *window_;
}

bool CTPlayer::describeSurface(render::DisplayParams& params) const
{
    coreplayer::ViewClient* client = view_ ? view_->client() : nullptr;
    if (!client)
        return false;
    params.nativeHandle = nullptr;
    params.view = stageView;
    getScreenPixelSize(params.width, params.height);
    params.visible = true;
    params.fullScreen = client->isFullScreen();
    params.redBits = params.greenBits = params.blueBits = params.alphaBits = 8;
    params.depthAndStencil = depthAndStencil;
    params.forceChange = false;
    if (renderMode == kRenderGpu)
        params.retainedAllowed = params.colourMultisampleAllowed = params.coverageMultisampleAllowed = true;
    return true;
}

void CTPlayer::getScreenPixelSize(int32_t& width, int32_t& height) const
{
    width = height = 0;
    if (!stageView)
        return;
    const double scale = CTUtilities::scale();
    width = int32_t(stageView->boundsWidth() * scale);
    height = int32_t(stageView->boundsHeight() * scale);
}

int32_t CTPlayer::screenInfo(player::ScreenInfo& info)
{
    getScreenPixelSize(info.width, info.height);
    info.scale = CTUtilities::scale();
    return stageView ? 1 : 0;
}

player::StageView* CTPlayer::viewOfStage(const display::DisplayList& list)
{
    return view_ && view_->displayList() == &list ? view_.get() : nullptr;
}

const char* CTPlayer::localizedText(int32_t messageId)
{
    localizedName_ = CTUtilities::stringForLocalizedId(messageId);
    return localizedName_.c_str();
}

bool CTPlayer::hostCommand(const char* command, const char* argument)
{
    static const char kPrefix[] = "ZQCommand:";
    if (!command || std::strlen(command) < sizeof kPrefix - 1)
        return false;
    for (size_t i = 0; i < sizeof kPrefix - 1; ++i) {
        if (std::tolower(static_cast<unsigned char>(command[i])) != std::tolower(static_cast<unsigned char>(kPrefix[i])))
            return false;
    }
    const char* name = command + sizeof kPrefix - 1;
    if (equalsIgnoringCase(name, "quit") || equalsIgnoringCase(name, "exec"))
        return false;
    if (equalsIgnoringCase(name, "fullscreen")) {
        if (argument && equalsIgnoringCase(argument, "toggle")) {
            if (stageView)
                (void)stageView->isFullScreen();
        } else {
            requestedFullScreen = parseBoolean(argument);
        }
    } else if (equalsIgnoringCase(name, "allowscale")) {
        stageScaleMode = parseBoolean(argument) ? 0 : 3;
    } else if (equalsIgnoringCase(name, "showmenu")) {
        stageShowMenu = parseBoolean(argument);
    }
    return true;
}

std::string CTPlayer::languageCode(const std::vector<std::string>& preferredLanguages)
{
    if (preferredLanguages.empty())
        return "xu";
    std::string entry = preferredLanguages.front().substr(0, preferredLanguages.front().find(';'));
    std::string folder = TarnyxBundle::languageFolder(entry);
    std::string language = folder.substr(0, folder.find('_'));
    std::string script = folder.find('_') == std::string::npos ? std::string() : folder.substr(folder.find('_') + 1);
    if (language == "zh" && script == "Hant")
        return "zh-TW";
    if (language == "zh" && script == "Hans")
        return "zh-CN";
    static const char* const own[] = {"en", "ja", "fr", "de", "ko", "es", "it", "pt", "ru",
                                      "sv", "pl", "hu", "cs", "tr", "fi", "da", "no", "nl"};
    for (const char* code : own) {
        if (language == code)
            return language;
    }
    return "xu";
}

std::string CTPlayer::userLanguageCode()
{
    static const std::string code = languageCode(TarnyxBundle::preferredLanguages());
    return code;
}

int32_t CTPlayer::screenDpi()
{
    bool pad = ui::Device::current().userInterfaceIdiom() == ui::Device::kPad;
    double system = ui::Device::current().systemVersionNumber();
    double utilityScale = CTUtilities::scale();
    if (utilityScale == 3 && system >= 8)
        return 401;
    if (system >= 4 && ui::Screen::main().scale() == 2 && utilityScale == 2)
        return pad ? 264 : 326;
    return pad ? 132 : 163;
}

std::string CTPlayer::osDescription()
{
    std::string text;
    const ui::Device& device = ui::Device::current();
    for (const std::string& part : {device.systemName(), device.systemVersion(), device.machine()}) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += " ";
        text += part;
    }
    return text;
}

std::string CTPlayer::pingbackEscape(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80 && (std::isalnum(c) || c == '-' || c == '.'))
            out += char(c);
        else
            out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    return out;
}

std::string CTPlayer::pingbackQuery() const
{
    return "&runtimeType=c&os=i&osVer=" + pingbackEscape(osDescription()) + "&arch=ARM&lang=" + userLanguageCode();
}

CTPlayer::DeviceReport CTPlayer::deviceReport(int32_t contentVersion)
{
    const ui::Size bounds = ui::Screen::main().bounds();
    const double scale = CTUtilities::scale();
    return {contentVersion > 8 ? "Quorvel iOS" : "Orvandel iOS", int32_t(bounds.width * scale),
            int32_t(bounds.height * scale), osDescription(), userLanguageCode(), TarnyxBundle::preferredLanguages()};
}

std::string CTPlayer::platformServerString(int32_t contentVersion)
{
    const DeviceReport device = deviceReport(contentVersion);
    std::string languages;
    for (const std::string& language : device.languages)
        languages += (languages.empty() ? "" : ";") + language;
    char text[1024];
    std::snprintf(text, sizeof text, "&M=%s&R=%dx%d&COL=%s&AR=%d&OS=%s&ARCH=%s&L=%s&IME=%s&PR32=%s&PR64=%s&LS=%s",
                  device.manufacturer, device.screenWidth, device.screenHeight, "color", 1, device.os.c_str(), "ARM",
                  device.language.c_str(), "false", "true", "false", languages.c_str());
    return text;
}

void CTPlayer::addPlatformCapabilities(player::LegacyRuntime& legacy, legacy::ScriptObject* capabilities)
{
    const DeviceReport device = deviceReport(swfVersion());
    auto text = [&](const char* name, const std::string& value) {
        capabilities->setMemberByName(name, legacy.string(value.c_str()));
    };
    auto number = [&](const char* name, double value) { capabilities->setMemberByName(name, legacy.number(value)); };
    auto flag = [&](const char* name, bool value) {
        capabilities->setMemberByName(name, legacy::ScriptAtom::makeBool(value));
    };
    text("manufacturer", device.manufacturer);
    number("screenResolutionX", device.screenWidth);
    number("screenResolutionY", device.screenHeight);
    text("screenColor", "color");
    number("pixelAspectRatio", 1);
    text("os", device.os);
    text("cpuArchitecture", "ARM");
    text("language", device.language);
    flag("hasIME", false);
    flag("supports32BitProcesses", true);
    flag("supports64BitProcesses", false);
    number("screenDPI", screenDpi());
    legacy::ScriptObject* languages = legacy.newArray(0);
    for (const std::string& language : device.languages)
        languages->push(legacy.string(language.c_str()));
    capabilities->setMemberByName("languages", player::LegacyRuntime::objectValue(languages));
}

void CTPlayer::wakeMainThread()
{
    if (movieStarted && appController) {
        appController->notifyASyncMessages();
        return;
    }
    ns::performOnMainThread([this] { processAsyncMessages(3600000); }, false);
}

void CTPlayer::setExecuteInBackground(bool execute)
{
    executeInBackground = execute;
    if (!execute && appController && appController->isBackgroundTaskRunning())
        appController->endBackgroundTask();
}

void CTPlayer::frameTick()
{
    if (movieStarted)
        glue_->doPlay();
}

void CTPlayer::unloadMovie()
{
    glue_->stopPlayTimer();
    glue_->stopNetworkTimer();
    stopSounds();
}

void CTPlayer::shutdown()
{
    glue_->killTimers();
    closingConnection = true;
    runEntry(this, [this] {
        stopFrameTimer();
        glue_->stopNetworkTimer();
        movieVariables.clear();
        destroying = true;
        stopAndTearDown();
    });
}

diag::TelemetryTransport* CTPlayer::createTelemetryTransport(const std::string& host, int32_t port)
{
    return new diag::SocketTransport(asyncManager(), this, host, port);
}

namespace {

CTPlayer::DebuggerSessionMaker& debuggerSessionMaker()
{
    static CTPlayer::DebuggerSessionMaker maker;
    return maker;
}

} // namespace

void CTPlayer::setDebuggerSessionMaker(DebuggerSessionMaker maker)
{
    debuggerSessionMaker() = std::move(maker);
}

player::DebuggerSession* CTPlayer::createDebuggerSession()
{
    return debuggerSessionMaker() ? debuggerSessionMaker()(*this) : nullptr;
}

} // namespace platform
