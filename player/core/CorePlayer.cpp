#include "player/core/CorePlayer.h"
#include "player/core/PlayerCaptureDevices.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateLink.h"

#include "display/ScriptPlayer.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "diagnostics/SettingsManager.h"
#include "diagnostics/TraceOutput.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "diagnostics/telemetry/TelemetryTransport.h"
#include "diagnostics/telemetry/TelemetryValue.h"
#include "player/core/PlayerTelemetry.h"
#include "platform/host/core/Clock.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/LegacyPlayerServices.h"
#include "player/LogFiles.h"
#include "player/NumberText.h"
#include "player/SystemMemory.h"
#include "player/ScopedLock.h"
#include "player/core/ASyncManager.h"
#include "player/core/AssetCache.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/DebuggerSession.h"
#include "player/core/FrameContent.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/LegacyNameTable.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/NetworkASync.h"
#include "player/core/PlayerDebuggerAgent.h"
#include "player/core/PlayerSoundOutput.h"
#include "player/core/ProcessPlayerList.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/ScriptApiServices.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "codecs/BackgroundThreadManager.h"

#include <pthread.h>

#include <algorithm>
#include <utility>
#include <csetjmp>
#include <thread>

namespace player {

namespace {

struct Delivery
{
    NetworkASyncMessageImpl* message;
    NetworkASync* target;
};

// Kept free of objects with destructors: an abort long-jumps out of it.
void runWork(CorePlayer* player, CorePlayer::EntryWork work, void* context)
{
    gc::GC* collector = player ? player->collector() : nullptr;
    if (!collector) {
        work(player, context);
        return;
    }
    gc::GCEnterScope collectorScope(collector);
    work(player, context);
}

// The fixed legacy names in the order of `names`.
constexpr const char* kFixedNames[CorePlayer::kNameCount] = {
    "", "null", "undefined", "boolean", "string", "object", "movieclip", "function", "number",
    "false", "true", "callee", "caller", "prototype", "this", "super", "Object", "constructor",
    "__proto__", "arguments", "__constructor__", "Function", "__resolve", "length", "scroll",
    "$version", "_global", "_parent", "hitArea", "_root", "maxscroll", "_listeners", "deleteStream",
    "closeStream"};
constexpr int kScrollName = 24;
constexpr int kMaxscrollName = 30;

// Event 18 has no name of its own: it takes the empty name.
constexpr const char* kClipEventNames[CorePlayer::kClipEventCount] = {
    "onLoad", "onEnterFrame", "onUnload", "onMouseMove", "onMouseDown", "onMouseUp", "onKeyDown",
    "onKeyUp", "onData", "onInitialize", "onPress", "onRelease", "onReleaseOutside", "onRollOver",
    "onRollOut", "onDragOver", "onDragOut", "", "onConstruct", "onChanged", "onScroller",
    "onLoadStart", "onLoadComplete", "onLoadError", "onLoadProgress", "onLoadInit"};

constexpr const char* kPropertyNames[CorePlayer::kPropertyNameCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

// Content without a version of its own yet interns under the rules of current content.
constexpr int32_t kDefaultNameVersion = 6;

ASyncManager& startedServices(CTGlobals* globals)
{
    globals->startSharedServices();
    return *globals->asyncManager;
}

constexpr int kPlayerLogCategory = 2;

} // namespace

CorePlayer::CorePlayer(ASyncManager& asyncManager, gc::GC* collector, CTGlobals* globals, CorePlayer* root)
    : PlayerRules(0), globals_(globals), asyncManager_(asyncManager), collector_(collector)
{
    if (root)
        rootPlayer = root;
    if (globals_)
        globals_->startSharedServices();
    setupDebuggerAgent();
}

CorePlayer::CorePlayer(CTGlobals* globals, gc::GC* collector, CorePlayer* root)
    : PlayerRules(0), globals_(globals), asyncManager_(startedServices(globals)), collector_(collector)
{
    rootPlayer = root ? root : this;
    versionChecked = rootPlayer != this;
    maxCallDepth = rootPlayer == this ? kRootMaxCallDepth : kWorkerMaxCallDepth;
    // A pending abort or a refused entry leaves the player unusable; its creator destroys it.
    if (!collector_ || isAbortPending())
        return;
    enter(this, &CorePlayer::constructWithCollector, nullptr);
}

void CorePlayer::constructWithCollector(CorePlayer* player, void*)
{
    if (gc::GCHeap* heap = gc::GCHeap::instance()) {
        heap->addMemoryStatusListener(player);
        player->listeningToHeap_ = true;
    }
    player->nameTable_ = new LegacyNameTable(player->collector_);
    player->namesRoot_ = new gc::GCRoot(player->collector_, &player->interned, sizeof player->interned);
    player->internFixedNames();
    player->setupDebuggerAgent();
    player->startTime = player->clockMs();
    CTGlobals* globals = player->globals_;
    player->assetCache_ = new AssetCache(globals->cacheBaseFolder, "AssetCache", [globals] {
        AssetCacheLimitInputs inputs;
        if (const ConfigSettings* config = globals->config) {
            inputs.localFileReadDisable = config->localFileReadDisable;
            if (config->assetCacheSizeSet)
                inputs.assetCacheSizeMB = config->assetCacheSizeMB;
        }
        return inputs;
    });
    globals->playerList->addPlayer(player);
    player->constructed_ = true;
}

void CorePlayer::internFixedNames()
{
    // Interned first: the version variable is set before the rest of the table exists.
    internName("$version");
    internName("prototype");
    internName("__proto__");
    for (int i = 0; i < kNameCount; ++i) {
        if (i == kMaxscrollName)
            continue;
        interned.names[i] = internName(kFixedNames[i]);
        if (i == kScrollName)
            interned.names[kMaxscrollName] = internName(kFixedNames[kMaxscrollName]);
    }
    interned.booleanNames[0] = interned.names[kFalseName];
    interned.booleanNames[1] = interned.names[kTrueName];
    for (int i = 0; i < kClipEventCount; ++i)
        interned.clipEventNames[i] = *kClipEventNames[i] ? internName(kClipEventNames[i]) : interned.names[kEmptyName];
    for (int i = 0; i < kPropertyNameCount; ++i)
        interned.propertyNames[i] = internName(kPropertyNames[i]);
}

void CorePlayer::setupDebuggerAgent()
{
    if (debuggerAgent_)
        return;
    if (rootPlayer == this) {
        debuggerAgent_ = new PlayerDebuggerAgent(this);
    } else if ((debuggerAgent_ = rootPlayer->debuggerAgent_)) {
        debuggerAgent_->retain();
    }
}

void CorePlayer::releaseDebuggerAgent()
{
    if (debuggerAgent_) {
        debuggerAgent_->release();
        debuggerAgent_ = nullptr;
    }
}

void CorePlayer::startTelemetry()
{
    if (telemetryStarted_)
        return;
    telemetryStarted_ = true;
#ifndef NDEBUG
    diag::TelemetryConfig config;
    if (globals_ && globals_->configFiles)
        config.readFiles(*globals_->configFiles);
    else if (diag::TelemetryConfig::hasDefaults())
        config = diag::TelemetryConfig::defaults();
    if (!config.hasHost())
        return;
    if (diag::TelemetryTransport* transport = createTelemetryTransport(config.host, config.port))
        attachTelemetry(transport, config);
#endif
}

void CorePlayer::attachTelemetry(diag::TelemetryTransport* transport, const diag::TelemetryConfig& config)
{
    telemetryStarted_ = true;
    stopTelemetry();
    telemetryTransport_ = transport;
    telemetry_ = new diag::Telemetry(telemetryTransport_);
    telemetry_->connect(true);
    telemetrySession_ = new PlayerTelemetry(this, telemetry_, config);
    telemetryTransport_->setCaptureOwner(telemetrySession_);
    if (movieContent_)
        movieContent_->tree().regionReporter = telemetrySession_;
}

uint64_t CorePlayer::bitmapMemory(int category) const
{
    return bitmapDataServices_ ? bitmapDataServices_->memoryBytes(category) : 0;
}

void CorePlayer::serviceTelemetry()
{
    if (telemetryTransport_)
        telemetryTransport_->service();
}

void CorePlayer::stopTelemetry()
{
    if (movieContent_ && telemetrySession_)
        movieContent_->tree().regionReporter = nullptr;
    if (telemetryTransport_)
        telemetryTransport_->setCaptureOwner(nullptr);
    delete telemetrySession_;
    telemetrySession_ = nullptr;
    delete telemetry_;
    telemetry_ = nullptr;
    delete telemetryTransport_;
    telemetryTransport_ = nullptr;
}

int32_t CorePlayer::apiLevelOfContentVersion(int32_t version)
{
    if (version <= 9)
        return 1;
    if (version >= 30)
        return 49;
    return 2 * version - 11;
}

const ConfigSettings* CorePlayer::configuration() const
{
    const CTGlobals* globals = globals_ ? globals_ : rootPlayer->globals_;
    return globals ? globals->config : nullptr;
}

bool CorePlayer::debuggerAllowed() const
{
    // A worker's player has no globals of its own: it debugs when the application does.
    const CTGlobals* globals = globals_ ? globals_ : rootPlayer->globals_;
    return globals && globals->debuggerMode;
}

void CorePlayer::setDebuggerPassword(const std::string& password)
{
    if (!debuggerAllowed())
        return;
    if (!debuggerSession_) {
        const bool root = rootPlayer == this;
        // A worker reads this on its own thread: it asks the agent its tree shares.
        debuggerSession_ = root ? createDebuggerSession() : debuggerAgent_ ? debuggerAgent_->workerSession(*this) : nullptr;
        if (debuggerSession_) {
            if (qvmCore_)
                debuggerSession_->scriptCoreChanged(qvmCore_);
            movieContent().handOverDebugFiles(*debuggerSession_);
            if (root && debuggerAgent_)
                debuggerAgent_->offerWorkerSessions(debuggerSession_);
        }
    }
    if (debuggerSession_)
        debuggerSession_->setMoviePassword(password);
}

void CorePlayer::endDebuggerSession()
{
    if (DebuggerSession* session = std::exchange(debuggerSession_, nullptr)) {
        // A worker making its session from this one finishes first; later ones get none.
        if (rootPlayer == this && debuggerAgent_)
            debuggerAgent_->offerWorkerSessions(nullptr);
        session->scriptCoreChanged(nullptr);
        delete session;
    }
}

void CorePlayer::stopAndTearDown()
{
    endDebuggerSession();
    stopTelemetry();
    // No network report may arrive once the content goes.
    netMonitor_.reset();
    // The VM core goes while its collector still exists.
    adoptQvmCore(nullptr);
    releaseDebuggerAgent();
    if (!constructed_) {
        // A bare player's targets go with it too: a worker thread still reporting (a native
        // process's reader, say) would post to a player that is gone.
        asyncManager_.shutdownPlayerTargets(this);
        asyncManager_.sweep(this);
        return;
    }
    constructed_ = false;
    globals_->playerList->removePlayer(this);
    intervals.clearAll();
    asyncManager_.shutdownPlayerTargets(this);
    asyncManager_.sweep(this);
    settings_.reset();
    delete assetCache_;
    assetCache_ = nullptr;
    // The collector's listeners and roots go before the collector may.
    delete namesRoot_;
    namesRoot_ = nullptr;
    delete nameTable_;
    nameTable_ = nullptr;
    if (globals_->playersOwnCollectors && collector_) {
        gc::GC::destroy(collector_);
        collector_ = nullptr;
    }
}

legacy::CaptureDeviceList& CorePlayer::captureDevices()
{
    if (!captureDevices_)
        captureDevices_ = std::make_unique<PlayerCaptureDevices>(*this);
    return captureDevices_->list();
}

CorePlayer& CorePlayer::platformObject()
{
    if (!platformLoadService && makePlatformLoadService)
        platformLoadService = makePlatformLoadService();
    return *this;
}

uintptr_t CorePlayer::stackBottom() const
{
    pthread_attr_t attributes;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    pthread_attr_getstack(&attributes, &address, &size);
    pthread_attr_destroy(&attributes);
    return uintptr_t(address);
}

CorePlayer::~CorePlayer()
{
    if (soundOutput)
        soundOutput->playerGone();
    doPlayNesting = 0;
    endDebuggerSession();
    stopTelemetry();
    adoptQvmCore(nullptr);
    if (listeningToHeap_) {
        if (gc::GCHeap* heap = gc::GCHeap::instance())
            heap->removeMemoryStatusListener(this);
    }
    if (!destroying)
        stopAndTearDown();
    // A platform that marked destroying may have torn down without it.
    releaseDebuggerAgent();
    while (NetworkASyncMessageImpl* message = messages.takeHead())
        delete message;
    deleteUrlRequests(urlRequestHead);
    // The movies' player calls answer that the player is going.
    destroying = true;
    deleteMovieChains();
    if (globals_)
        globals_->stopSharedServices();
    if (bitmapDataServices_) {
        // Bitmaps that outlive the player work on the calling thread: the pool goes next.
        bitmapDataServices_->raster.jobPool = nullptr;
        bitmapDataServices_->raster.useWorkerThreads = false;
        bitmapDataServices_->retire();
    }
}

SecurityContext* CorePlayer::rootSecurityContext()
{
    return systemServices && levels ? systemServices->securityContextOf(levels) : nullptr;
}

render::BitmapDataServices& CorePlayer::bitmapDataServices()
{
    if (!bitmapDataServices_) {
        bitmapDataServices_ = render::BitmapDataServices::create();
        bitmapDataServices_->rules = this;
        bitmapDataServices_->setCollector(collector_);
    }
    // The content's version is known once its first movie has loaded, which may come after the first bitmap.
    if (!destroying) {
        applyRasterServices(bitmapDataServices_->raster);
        bitmapDataServices_->bitmapCache = &movieContent().bitmapCache();
    }
    return *bitmapDataServices_;
}

static int32_t processorCount()
{
    // The band splitters use at most 15 threads besides the caller. Asked once: the stage reads it every pass.
    static const int32_t count = int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    return count;
}

codecs::JobPool* CorePlayer::workerPool()
{
    if (destroying)
        return nullptr;
    if (globals_ && globals_->backgroundThreads)
        return globals_->backgroundThreads;
    // A player made without process globals (tools, tests) has no shared services to hold the pool.
    static codecs::BackgroundThreadManager unshared(processorCount());
    return &unshared;
}

void CorePlayer::applyRasterServices(render::RasterServices& services)
{
    if (int32_t version = swfVersion(); version > 0)
        services.contentVersion = version;
    services.processorCount = processorCount();
    services.useWorkerThreads = useWorkerThreads() != 0;
    services.jobPool = workerPool();
}

void CorePlayer::setFatalError(bool fatal)
{
    fatalError = fatal;
    if (fatal && rootPlayer != this)
        terminateIsolate();
}

bool CorePlayer::terminateIsolate()
{
    vm::Isolate* isolate = qvmCore_ ? vm::IsolateLink::isolateOf(qvmCore_) : nullptr;
    return isolate && isolate->aggregate()->finish(isolate);
}

void CorePlayer::startNetworkMonitor()
{
    if (netMonitorStarted_ || destroying)
        return;
    netMonitorStarted_ = true;
    netMonitor_ = makeNetMonitor();
    if (netMonitor_ && !netMonitor_->start())
        netMonitor_.reset();
}

void CorePlayer::networkChanged()
{
    if (qvmCore_ && !destroying)
        qvmCore_->api().networkChanged();
}

display::PlayerServices* CorePlayer::movieServices()
{
    return movieContent_.get();
}

CorePlayerContent& CorePlayer::movieContent()
{
    if (!movieContent_) {
        movieContent_ = std::make_unique<CorePlayerContent>(*this);
        movieContent_->tree().regionReporter = telemetrySession_;
        frameContent = movieContent_.get();
    }
    return *movieContent_;
}

void CorePlayer::destroySelf()
{
    delete this;
}

legacy::ScriptAtom CorePlayer::internName(const char* text)
{
    return nameTable_->internCString(text, rootContentVersion > 0 ? rootContentVersion : kDefaultNameVersion);
}

legacy::ScriptAtom CorePlayer::internString16(const char16_t* text, int32_t length)
{
    return nameTable_->intern16({text, size_t(length)}, rootContentVersion > 0 ? rootContentVersion : kDefaultNameVersion);
}

legacy::ScriptAtom CorePlayer::numberName(int32_t value)
{
    return nameTable_->numberName(value, rootContentVersion > 0 ? rootContentVersion : kDefaultNameVersion);
}

legacy::ScriptAtom CorePlayer::toNameAtom(legacy::ScriptAtom value, legacy::LegacyPlayerServices& host)
{
    using legacy::ScriptAtom;
    value = value.resolved();
    switch (value.kind()) {
    case ScriptAtom::kName:
        return value;
    case ScriptAtom::kInteger:
        return numberName(value.integerValue());
    case ScriptAtom::kNumber: {
        char16_t text[kNumberTextCapacity];
        numberToString16(text, value.boxedDouble());
        return internString16(text, int32_t(std::char_traits<char16_t>::length(text)));
    }
    case ScriptAtom::kUndefined:
        return interned.names[host.versionSevenRules() ? kUndefinedName : kEmptyName];
    case ScriptAtom::kNull:
        return interned.names[kNullName];
    case ScriptAtom::kBoolean:
        return interned.booleanNames[value.booleanValue() ? 1 : 0];
    default:
        break;
    }
    char* text = value.kind() == ScriptAtom::kString ? host.multiByteString(value) : legacy::atomToCString(host, value);
    ScriptAtom name = internName(text);
    if (text)
        systemFree(text);
    return name;
}

int32_t CorePlayer::propertyNumber(legacy::ScriptAtom name) const
{
    for (int i = 0; i < kPropertyNameCount; ++i)
        if (interned.propertyNames[i] == name)
            return i + 1;
    return 0;
}

int32_t CorePlayer::clipEventIndex(legacy::ScriptAtom name) const
{
    for (int i = 0; i < kClipEventCount; ++i)
        if (interned.clipEventNames[i] == name)
            return i;
    return -1;
}

void CorePlayer::memoryStatusChange(gc::HeapStatus, gc::HeapStatus newStatus)
{
    if (destroying || !collector_)
        return;
    if (newStatus == gc::HeapStatus::freeMemoryRequest) {
        if (frameContent)
            frameContent->releaseRenderCaches();
        // The next frame step draws everything again from what is left.
        if (swfStartReported && !paused)
            fullRedrawPending = true;
    } else if (newStatus == gc::HeapStatus::abort) {
        if (globals_)
            globals_->heapAborted = true;
        setFatalError(true);
        onOutOfMemory();
    }
}

void CorePlayer::showAlert(const char*, const char*) {}

void CorePlayer::showAlertDeferred(const char* title, const char* message)
{
    showAlertNow(title, message);
}

bool CorePlayer::showAlertNow(const char* title, const char* message)
{
    showAlert(title, message);
    return true;
}

void CorePlayer::logLine(const char*) {}

namespace {

// The player's trace outputs: the log and the telemetry connection; the debugger session hears
// each line beside them.
class PlayerTraceSinks final : public diag::TraceSinks {
public:
    PlayerTraceSinks(ConfigSettings* config, diag::Telemetry* telemetry) : config_(config), telemetry_(telemetry) {}

    bool logOutputEnabled() const override
    {
        return config_ && (config_->errorReportingEnable || config_->traceOutputFileEnable);
    }
    // Standard error is the trace file once the configuration opened one.
    void writeLog(std::string_view text) override { reportToStandardError(*config_, "%s", std::string(text).c_str()); }
    void sendTelemetryValue(std::string_view metric, std::string_view text) override
    {
        if (!telemetry_ || !telemetry_->isConnected())
            return;
        // Neither text lives as long as the program: the name bypasses the filter's cache.
        const std::string name(metric);
        telemetry_->sendValue(name.c_str(), diag::TelemetryValue::string(text.data(), uint32_t(text.size())), true);
    }
    void sendDebuggerTrace(std::string_view) override {}

private:
    ConfigSettings* config_;
    diag::Telemetry* telemetry_;
};

} // namespace

void CorePlayer::trace(const std::string& line)
{
    PlayerTraceSinks sinks(globals_ ? globals_->config : nullptr, telemetry_);
    diag::traceLine(sinks, line);
    if (debuggerSession_)
        debuggerSession_->trace(line);
}

diag::SettingsManager& CorePlayer::settings()
{
    if (!settings_)
        settings_ = std::make_unique<diag::SettingsManager>(movieContent().legacyRuntime().context(),
                                                            globals_ && globals_->debuggerMode);
    return *settings_;
}

int32_t CorePlayer::supportedInputModes()
{
    return globals_ && globals_->touchInputSupported ? multitouchInputMode : 0;
}

bool CorePlayer::setInputMode(int32_t mode)
{
    // Mode 0 (plain pointer events) is always possible.
    if (mode != 0 && (mode & supportedInputModes()) == 0)
        return false;
    multitouchInputMode = mode;
    return true;
}

int32_t CorePlayer::maxTouchPoints()
{
    return globals_ && globals_->touchInputSupported ? 5 : 0;
}

int32_t CorePlayer::screenInfo(ScreenInfo&)
{
    return 0;
}

const char* CorePlayer::localizedText(int32_t)
{
    return "";
}

int32_t CorePlayer::clockMs() const
{
    return int32_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000);
}

int32_t CorePlayer::swfVersion() const
{
    if (destroying)
        return 0;
    if (rootContentVersion > 0)
        return rootContentVersion;
    return levels ? levels->version() : 0;
}

bool CorePlayer::isBitmapSizeAllowed(int32_t width, int32_t height) const
{
    if (width < 0 || height < 0)
        return false;
    int32_t version = swfVersion();
    int64_t pixels = int64_t(width) * height;
    if (version >= 13)
        return width < 107374183 && height < 107374183 && pixels < 536870912;
    if (version > 9)
        return width < 8192 && height < 8192 && pixels < 16777216;
    return width <= 2880 && height <= 2880;
}

int32_t CorePlayer::maxBitmapWidth() const
{
    int32_t version = swfVersion();
    return version < 10 ? 2880 : version < 13 ? 8192 : 107374182;
}

bool CorePlayer::isAbortPending() const
{
    if (abortHandled)
        return false;
    gc::GCHeap* heap = gc::GCHeap::instance();
    bool inFrame = gc::HeapEntryFrame::current() != nullptr;
    if (!heap || heap->status() != gc::HeapStatus::abort || inFrame)
        return refuseEntry;
    return true;
}

void CorePlayer::handleAbort()
{
    gc::platformEntryLock().lock();
    gc::HeapEntryFrame frame;
    gc::platformEntryLock().unlock();
    if (setjmp(frame.jumpBuffer()) == 0)
        runWork(this, [](CorePlayer* player, void*) {
            player->abortHandled = true;
            player->destroySelf();
        }, nullptr);
}

CorePlayer::EntryResult CorePlayer::enter(CorePlayer* player, EntryWork work, void* context)
{
    if (player && player->isAbortPending()) {
        player->handleAbort();
        return EntryResult::abortHandled;
    }
    gc::platformEntryLock().lock();
    if (gc::GCHeap::entryRefused()) {
        gc::platformEntryLock().unlock();
        return EntryResult::refused;
    }
    gc::HeapEntryFrame frame;
    gc::platformEntryLock().unlock();
    if (setjmp(frame.jumpBuffer()) != 0)
        return EntryResult::aborted;
    runWork(player, work, context);
    return EntryResult::done;
}

void CorePlayer::deliverMessage(CorePlayer*, void* context)
{
    auto* delivery = static_cast<Delivery*>(context);
    delivery->message->deliver(delivery->target);
}

void CorePlayer::postAsyncMessage(NetworkASyncMessageImpl* message)
{
    int64_t targetId = message->targetId;
    bool wasEmpty;
    {
        ScopedLock hold(messageLock);
        wasEmpty = messages.head == nullptr;
        messages.append(message);
    }
    // The message lock is released first: it is never held while the manager lock is taken.
    if (wasEmpty && asyncManager_.findTarget(targetId))
        notifyAsyncMessages();
}

void CorePlayer::processAsyncMessages(int32_t budgetMs)
{
    if (doPlayNesting > 0)
        return;
    int32_t start = clockMs();
    int32_t elapsed = 0;
    for (bool first = true;; first = false) {
        NetworkASyncMessageImpl* message;
        {
            ScopedLock hold(messageLock);
            if (first && messages.draining)
                return;
            messages.draining = true;
            if (!messages.head) {
                messages.draining = false;
                return;
            }
            if (elapsed > budgetMs) {
                messages.draining = false;
                message = nullptr;
            } else {
                message = messages.takeHead();
            }
        }
        if (!message) {
            // Out of time. The targets are looked at after the message lock is released: it is
            // never held while the manager lock is taken.
            bool hasTargets;
            {
                ASyncTargetIterator targets(asyncManager_, this);
                hasTargets = targets.next() != nullptr;
            }
            if (hasTargets)
                notifyAsyncMessages();
            return;
        }

        NetworkASync* target = asyncManager_.findTarget(message->targetId);
        if (target && isAbortPending()) {
            // The abort handler destroys the player; the message stays queued with the rest.
            putBack(message);
            handleAbort();
            return;
        }
        EntryResult result = EntryResult::done;
        if (target) {
            Delivery delivery{message, target};
            result = enter(this, &CorePlayer::deliverMessage, &delivery);
        }
        if (result == EntryResult::refused) {
            // Nothing ran: the message waits at the head for an entry that is allowed.
            putBack(message);
            return;
        }
        delete message;
        if (result != EntryResult::done) {
            ScopedLock hold(messageLock);
            messages.draining = false;
            return;
        }
        elapsed = clockMs() - start;
    }
}

void CorePlayer::putBack(NetworkASyncMessageImpl* message)
{
    ScopedLock hold(messageLock);
    messages.pushFront(message);
    messages.draining = false;
}

void CorePlayer::purgeAsyncMessages()
{
    NetworkASyncMessageImpl* taken;
    {
        ScopedLock hold(messageLock);
        messages.draining = true;
        taken = messages.head;
        messages.head = messages.tail = nullptr;
    }
    MessageQueue kept;
    while (NetworkASyncMessageImpl* message = taken) {
        taken = message->next;
        NetworkASync* target = asyncManager_.findTarget(message->targetId);
        CorePlayer* owner = target ? target->player.load() : nullptr;
        if (owner && owner != this && !target->isDeletable())
            kept.append(message);
        else
            delete message;
    }
    // Other threads may have posted meanwhile; what was kept was posted before them.
    ScopedLock hold(messageLock);
    if (kept.head) {
        kept.tail->next = messages.head;
        if (!messages.tail)
            messages.tail = kept.tail;
        messages.head = kept.head;
    }
    messages.draining = false;
}

size_t CorePlayer::queuedMessageCount()
{
    ScopedLock hold(messageLock);
    size_t count = 0;
    for (NetworkASyncMessageImpl* message = messages.head; message; message = message->next)
        ++count;
    return count;
}

void CorePlayer::dispatchThrottleEvent(const char*, double) {}

void CorePlayer::pause()
{
    dispatchThrottleEvent("pause", 0);
    if (soundOutput)
        soundOutput->pauseSound();
    stopFrameTimer();
    writeLogMessage(kPlayerLogCategory, "Player paused [%s]\r\n", "");
    paused = true;
    if (frameContent)
        frameContent->suspendVideos(true);
    if (qvmCore_ && !destroying)
        qvmCore_->api().playerPaused(true);
    releaseRenderCaches();
}

void CorePlayer::stopSounds()
{
    if (soundOutput)
        soundOutput->stopPlayerSounds();
}

void CorePlayer::releaseRenderCaches()
{
    if (frameContent)
        frameContent->releaseRenderCaches();
}

void CorePlayer::resume()
{
    if (!paused)
        return;
    paused = false;
    if (frameContent)
        frameContent->suspendVideos(false);
    if (qvmCore_ && !destroying)
        qvmCore_->api().playerPaused(false);
    startFrameTimer();
    // After the frame timer: sound starting again may end a throttle, which restarts that timer.
    if (soundOutput)
        soundOutput->resumeSound();
    writeLogMessage(kPlayerLogCategory, "Player resumed [%s]\r\n", "");
    dispatchThrottleEvent("resume", movieFrameRate());
}

void CorePlayer::throttle()
{
    if (throttled)
        return;
    dispatchThrottleEvent("throttle", kThrottledFrameRate);
    throttled = true;
    stopFrameTimer();
    if (startPlatformFrameTimer(kThrottledIntervalMs, kFrameTimerLimit))
        ++frameTimerRunning;
}

void CorePlayer::unthrottle()
{
    if (!throttled)
        return;
    throttled = false;
    stopFrameTimer();
    startFrameTimer();
    dispatchThrottleEvent("resume", movieFrameRate());
}

void CorePlayer::startFrameTimer()
{
    if (startPlatformFrameTimer(frameTimerInterval, kFrameTimerLimit))
        ++frameTimerRunning;
}

void CorePlayer::stopFrameTimer()
{
    if (frameTimerRunning <= 0)
        return;
    stopPlatformFrameTimer();
    --frameTimerRunning;
}

} // namespace player
