#pragma once

#include "codecs/PlayerRules.h"
#include "display/Geometry.h"
#include "gc/GCHeap.h"
#include "legacy/ScriptAtom.h"
#include "player/KeyEventRecord.h"
#include "player/PlatformCriticalSection.h"
#include "player/core/Capabilities.h"
#include "player/core/IntervalMgr.h"
#include "player/core/NetMonitor.h"
#include "player/core/NetworkASyncMessageImpl.h"
#include "player/core/PlayerMicrophones.h"
#include "player/core/RunningAverage.h"
#include "player/core/ServiceListeners.h"
#include "render/soft/raster/RasterServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace codecs {
class JxrEncoder;
}

namespace gc {
class GC;
class GCRoot;
}

namespace legacy {
class CaptureDeviceList;
class LegacyPlayerServices;
class ScriptObject;
}

namespace display {
class DisplayList;
struct GestureDetail;
class PlayerServices;
class PointerInput;
class SObject;
class ScriptPlayer;
class ScriptThread;
}

namespace api {
class PlatformFactory;
}

namespace render {
struct BitmapDataServices;
}

namespace diag {
class SettingsManager;
class Telemetry;
class TelemetryTransport;
struct TelemetryConfig;
}

namespace player {

class ASyncManager;
class AssetCache;
class CTGlobals;
struct ConfigSettings;
class CorePlayerContent;
class DebuggerSession;
class FrameContent;
class LegacyNameTable;
class LegacyRuntime;
class RemotingConnection;
class PlayerCaptureDevices;
class NetworkASync;
class PermissionHost;
class PlayerDebuggerAgent;
class PlayerQvmCore;
class PlayerSoundOutput;
class PlayerSystemServices;
class PlayerTelemetry;
class ScriptApiServices;
class ScriptCoreFactory;
class LoaderListener;
class NetworkServices;
class SecurityContext;
class StageView;
class URLRequest;
class URLStream;
struct LoadTarget;
struct NavigationRequest;
struct PolicyCheckRequest;
struct URLLoadRequester;
struct UrlResolution;

// A screen record filled by the platform: size in pixels and the scale of points to pixels.
struct ScreenInfo
{
    int32_t width = 0;
    int32_t height = 0;
    double scale = 1;
};

// The platform-independent player: one per running movie tree, entered from the platform only
// through the entry protocol (enter). Answers the decoders' content rules.
class CorePlayer : public codecs::PlayerRules, public gc::OOMListener
{
public:
    // The work of one entry; runs inside the heap entry frame and the collector scope.
    using EntryWork = void (*)(CorePlayer* player, void* context);

    enum class EntryResult { done, refused, aborted, abortHandled };

    // A bare player for message and timer work: no VM-facing objects. Given process globals, it
    // holds one start of their shared services for its lifetime. Given a root, it is one of the
    // root's workers.
    CorePlayer(ASyncManager& asyncManager, gc::GC* collector, CTGlobals* globals = nullptr, CorePlayer* root = nullptr);
    ~CorePlayer() override;
    CorePlayer(const CorePlayer&) = delete;
    CorePlayer& operator=(const CorePlayer&) = delete;

    // The platform: asks the main thread to run processAsyncMessages soon; returns at once.
    virtual void notifyAsyncMessages() = 0;

    // The entry protocol: refuses while the heap cannot be entered, runs the abort handler
    // instead when an abort is pending, and unwinds back here when the heap aborts in the work.
    // A null player enters without a collector.
    static EntryResult enter(CorePlayer* player, EntryWork work, void* context);
    bool isAbortPending() const;
    void handleAbort();

    // Any thread: queues the message; the first message of an empty queue wakes the main thread
    // when its target is open.
    void postAsyncMessage(NetworkASyncMessageImpl* message);
    // Main thread: delivers queued messages for a little more than budgetMs.
    void processAsyncMessages(int32_t budgetMs);
    // Main thread, teardown: drops every message except those for busy targets of other players.
    void purgeAsyncMessages();

    ASyncManager& asyncManager() const { return asyncManager_; }
    gc::GC* collector() const { return collector_; }
    // What the player's script bitmaps need of it, made with the first of them; it outlives the player
    // for bitmaps that do.
    render::BitmapDataServices& bitmapDataServices();
    // Filters and the rasterizer may band their work over the player's worker threads.
    int32_t useWorkerThreads() const { return 1; }
    // The process's background pool, held by the globals' shared services.
    codecs::JobPool* workerPool();
    // Gives a raster context's services this player's worker threads and the running content's version.
    void applyRasterServices(render::RasterServices& services);
    // Messages queued, for inspection.
    size_t queuedMessageCount();

    bool destroying = false;
    bool fatalError = false;
    bool swfStartReported = false;
    bool abortHandled = false;
    bool refuseEntry = false;
    int32_t doPlayNesting = 0;

    // The root movie's frame interval in milliseconds, and the due time of the next frame.
    double framePeriodMs = 0;
    double frameTargetTime = 0;
    // No timer faster than 60 per second; the platform globals turn it on.
    bool frameClamping = true;
    // A timer pass is calling timers.
    bool timerDispatching = false;
    // The running content's version until action contexts carry their own.
    int32_t rootContentVersion = 0;
    // 0 while destroying; else the running content's version, else the level-0 movie's (whose
    // tags are read before it starts to play).
    int32_t swfVersion() const override;

    bool isBitmapSizeAllowed(int32_t width, int32_t height) const override;

    IntervalMgr intervals{this};
    // The shared worker for blocking jobs, made by the platform on first use.
    NetworkASync* sharedJobWorker = nullptr;

    MessageQueue messages;
    PlatformCriticalSection messageLock;

    // ---- Construction, teardown and the platform interface ----

    static constexpr const char* kRuntimeVersionText = Capabilities::kRuntimeVersionText;
    static constexpr uint16_t kRootMaxCallDepth = 256;
    static constexpr uint16_t kWorkerMaxCallDepth = 175;
    static constexpr int kNameCount = 34;
    static constexpr int kClipEventCount = 26;
    static constexpr int kPropertyNameCount = 22;
    static constexpr int32_t kDefaultApiVersion = 50;
    static constexpr int32_t kScriptTimeLimitMs = 15000;
    // Positions in `names`.
    enum NameIndex { kEmptyName = 0, kNullName = 1, kUndefinedName = 2, kFalseName = 9, kTrueName = 10, kVersionName = 25 };

    // The full player, made by the host context: root is the player that creates this worker, or
    // null for the root player. When the heap refuses entry or aborts while the VM-facing
    // objects are made, constructed() stays false and the creator destroys the player.
    CorePlayer(CTGlobals* globals, gc::GC* collector, CorePlayer* root);
    bool constructed() const { return constructed_; }

    // The interned legacy name of a C string under the content rules of the running movie.
    legacy::ScriptAtom internName(const char* text);
    legacy::ScriptAtom internString16(const char16_t* text, int32_t length);
    legacy::ScriptAtom numberName(int32_t value);
    // 1 ("_x") to 22 ("_ymouse") for a legacy property name, else 0.
    int32_t propertyNumber(legacy::ScriptAtom name) const;
    // The event number 0..25 of a clip-event name, else -1.
    int32_t clipEventIndex(legacy::ScriptAtom name) const;
    LegacyNameTable* nameTable() const { return nameTable_; }
    // Any value as an interned name: names as they are, numbers and the fixed values by their
    // text, everything else by the text the content's rules give it.
    legacy::ScriptAtom toNameAtom(legacy::ScriptAtom value, legacy::LegacyPlayerServices& host);

    // Platform interface, in table order. Operations without a meaning of their own keep their
    // place under a numbered name.
    virtual bool requestFrameReport(int32_t reason) { return reason == 1; }
    virtual int32_t maxWorkerThreads() { return 0; }
    virtual void discoverExtensions() {}
    virtual void showAlert(const char* title, const char* message);
    virtual bool platformQuery40() = 0;
    // Applies systemIdleMode to the device's idle timer.
    virtual void applySystemIdleMode() {}
    void memoryStatusChange(gc::HeapStatus oldStatus, gc::HeapStatus newStatus);
    virtual void onOutOfMemory() {}
    // Stops and releases everything the player runs; the platform sets destroying first, and the
    // destructor runs it only when that was not done.
    virtual void stopAndTearDown();

    // The player's telemetry connection: null unless the configuration names a host. Reporting
    // sites test it for null.
    diag::Telemetry* telemetry() const { return telemetry_; }
    // Once, when content first loads or at the first frame: reads the telemetry configuration and
    // connects when it names a host (only in builds with diagnostics).
    void startTelemetry();
    // Connects over the transport, which the player then owns, and starts the player's session.
    void attachTelemetry(diag::TelemetryTransport* transport, const diag::TelemetryConfig& config);
    // What the player tells the tool of itself; null without a connection.
    PlayerTelemetry* telemetrySession() const { return telemetrySession_; }
    // Delivers what the telemetry transport received (the frame step's first telemetry work).
    void serviceTelemetry();
    // Bytes of the player's bitmap memory in a category; 0 the total.
    uint64_t bitmapMemory(int category) const;
    // The byte transport for a telemetry connection, made by the platform that owns the sockets;
    // null gives no telemetry.
    virtual diag::TelemetryTransport* createTelemetryTransport(const std::string&, int32_t) { return nullptr; }
    // The root player's remote-debugger session, made by the platform that owns the connection;
    // null gives none. A worker's comes from its root's.
    virtual DebuggerSession* createDebuggerSession() { return nullptr; }
    // Whether a movie's debugger password may start a session: the application debugs.
    bool debuggerAllowed() const;
    // The enable-debugger tag's password: makes the session on first use and hands it the text.
    void setDebuggerPassword(const std::string& password);
    DebuggerSession* debuggerSession() const { return debuggerSession_; }
    // Runs the deleting destructor.
    virtual void destroySelf();
    virtual void logLine(const char* line);
    // One completed line of the console: to the log output when the configuration turns on error
    // reporting or the trace file, to telemetry and to the debugger session when they exist.
    void trace(const std::string& line);
    // The player's user settings, made on first use over the first-generation values; they live
    // in memory until the player tears down.
    diag::SettingsManager& settings();
    virtual int32_t supportedInputModes();
    virtual int32_t inputMode() { return multitouchInputMode; }
    virtual bool setInputMode(int32_t mode);
    virtual int32_t maxTouchPoints();
    // The kind of touch screen: 1 finger, 2 stylus, anything else none.
    virtual int32_t touchscreenKind() { return 0; }
    // Keyboard capability bits: 1 alphanumeric keys, 2 a keypad; and whether an on-screen
    // keyboard can be shown.
    virtual int32_t keyboardCapabilities() { return 0; }
    virtual bool hasVirtualKeyboard() { return false; }
    virtual int32_t screenInfo(ScreenInfo& info);
    // The platform view that shows the list's stage; null where none does.
    virtual StageView* viewOfStage(const display::DisplayList&) { return nullptr; }
    // The JPEG XR encoder of the image codecs; none is built in, so bitmaps cannot be encoded that way.
    virtual codecs::JxrEncoder* jxrEncoder() { return nullptr; }
    virtual bool alwaysRunFrames() { return true; }
    virtual bool backgroundExecutionAllowed() { return true; }
    virtual void initBaseUrlText() {}
    virtual bool openUrl(const char* url, const char* window) = 0;
    virtual int32_t platformQuery64() = 0;
    virtual CorePlayer* platformPlayer() = 0;
    virtual bool startPlatformFrameTimer(int32_t intervalMs, int32_t limit) = 0;
    virtual void stopPlatformFrameTimer() = 0;
    virtual bool platformQuery69() = 0;
    // Shown at once: this player has no debugger service thread to defer to.
    virtual void showAlertDeferred(const char* title, const char* message);
    virtual bool showAlertNow(const char* title, const char* message);
    virtual int32_t platformQuery72() = 0;
    virtual int32_t promptDebuggerListen() = 0;
    virtual int32_t promptDebuggerConnect() { return 0; }
    // Writes up to capacity style names; answers how many the platform has.
    virtual int32_t pushNotificationStyles(const char** names, int32_t capacity) = 0;
    // Answers the style flags of the names (7, all of them, when none is given).
    virtual int32_t setPushNotificationStyles(const char* const* names, int32_t count) = 0;
    virtual void registerForPushNotifications() = 0;
    virtual bool pingbackEnabled() { return true; }
    virtual void platformHook95() = 0;
    virtual void setContentSize(int32_t width, int32_t height) = 0;
    virtual void platformHook97() = 0;
    virtual int32_t scriptTimeLimitMs() { return kScriptTimeLimitMs; }
    virtual const char* localizedText(int32_t messageId);
    virtual int32_t platformOperation109() = 0;
    virtual legacy::ScriptAtom platformOperation110() = 0;
    virtual legacy::ScriptAtom platformOperation111() = 0;
    virtual int32_t platformOperation112() = 0;
    virtual int32_t platformOperation113() = 0;
    virtual int32_t platformOperation114() = 0;
    virtual void platformOperation115() = 0;
    virtual int32_t platformOperation116() = 0;
    virtual int32_t platformOperation117() = 0;
    virtual int32_t platformOperation118() = 0;
    // The largest bitmap side: 2880 below content version 10, 8192 below 13.
    virtual int32_t maxBitmapWidth() const;
    virtual int32_t maxBitmapHeight() const { return maxBitmapWidth(); }
    virtual bool acceptDepthAndStencil(bool value) { return value; }
    // Milliseconds of the host clock: the player's one time base.
    virtual int32_t clockMs() const;
    virtual void setBackgroundActive(bool active) { backgroundActive_ = active; }
    virtual bool backgroundActive() const { return backgroundActive_; }

    void heapStatusChanged(gc::HeapStatus oldStatus, gc::HeapStatus newStatus) override
    {
        memoryStatusChange(oldStatus, newStatus);
    }

    // ---- Levels, reset and quit ----

    // Level numbers from here on are reserved unless a load forces them.
    static constexpr int32_t kFirstReservedLevel = 2130706429;

    // The level chain: the level-0 movie first, every other level directly after it.
    display::ScriptPlayer* levels = nullptr;
    // Movies made for loads that target no level.
    display::ScriptPlayer* loaderMovies = nullptr;
    // Sound movies taken out of the chain, whose own load may still be on the stack: deleted at
    // the next turn of the URL queue.
    std::vector<display::ScriptPlayer*> retiredSoundMovies;
    // Takes a sound movie out of the loader chain, stops and empties it and retires it.
    void retireSoundMovie(display::ScriptPlayer* movie);
    void deleteRetiredSoundMovies();
    display::ScriptPlayer* versionMovie = nullptr;
    bool resetting = false;
    bool quitIssued = false;
    bool inFatalShutdown = false;
    bool clearingDisplayLists = false;
    // The security context of the level-0 movie, which first-generation content and the player's
    // own requests act for; null before the root movie arrives or without system services.
    virtual SecurityContext* rootSecurityContext();

    // The movie that receives a load into the level, or null for a reserved level.
    display::ScriptPlayer* movieForLevel(display::DisplayList* list, int32_t level, bool keepContent, bool force);
    void unloadLevel(int32_t level);
    void releaseLevels();
    void resetPlayer(bool dropContexts);
    // Quits and resets once for a fatal error; answers whether the player is in that state.
    bool quitIfFatal();
    void stopPlayback();
    // The legacy variable "$version" of the movie's root clip; nothing before the root is placed.
    void setVersionVariable(display::ScriptPlayer* movie);
    // Pending shared-object writes of the player's content reach storage.
    void flushSharedObjects();
    // Receivers of loads, made for the URL loader.
    display::ScriptPlayer* newMovieForUrl(const std::string& url);
    display::ScriptPlayer* newLoaderMovie(int32_t level);
    // The consumer of the debug-information file of the movie at the level; null without one.
    display::ScriptPlayer* newDebugFileStream(int32_t level);
    // The receiver of a script loader's load: a loader movie whose first frame is built as a
    // root's is, so that its content is shown and announced.
    display::ScriptPlayer* newLoaderContentMovie(int32_t level);
    // A native extension's script library, loaded whole and at once into a movie of its own on a
    // hidden display list: its definitions join the application's, nothing of it is shown or told
    // of its removal. The movie lives as long as the player; null when the bytes are no movie.
    display::ScriptPlayer* loadLibraryMovie(const std::string& url, const std::vector<uint8_t>& bytes);
    // The receiver of a load into a clip: a new movie placed in the clip's stead, as the clip was
    // placed, and owned by the object it shows itself through. Null when the clip is not placed.
    display::ScriptPlayer* movieForClipTarget(display::ScriptThread* clip);
    // Before a movie loads into a clip: a level's root clip unloads its level, any other clip
    // gives its place to an empty movie, so that the path still names it.
    void clearClipForLoad(display::SObject* clip);
    // The timeline of the clip a path names, or null when it names none.
    display::ScriptThread* findClipTimelineByPath(const std::string& path, SecurityContext* context);
    // The player calls of the movies this player makes: its own movie side once made, else none.
    virtual display::PlayerServices* movieServices();
    // The player's own movie side (display tree, timelines, bitmap cache), made on first use; it
    // becomes the frame step's content.
    CorePlayerContent& movieContent();
    // A "ZQCommand:" host command; true when the platform handled it.
    virtual bool hostCommand(const char* command, const char* argument) { (void)command, (void)argument; return false; }

    // ---- URL policy ----

    enum PolicyResult : int32_t {
        policyUnanswered = 0,
        policyAllowed = 1,
        policyMixedSandbox = 5,
        policyLocalRefused = 6,
        policyMalformed = 7,
        policyNoNetworking = 8,
        policyRestrictedPort = 9,
        policyScriptUrl = 10,
        policyNeedsPrivilege = 11,
    };
    enum PolicyKind : int32_t { policyData = 1, policyMovie = 2, policyOther = 3, policyNavigation = 5 };

    // The networking side; without it no URL leaves the player.
    NetworkServices* network = nullptr;
    // Called on every network tick and when the view is attached or detached.
    ServiceListeners serviceListeners;
    // The platform object, on this platform the player itself. The first call makes the player's
    // platform load service, with the maker the platform's system services install.
    CorePlayer& platformObject();
    // The lowest address of the calling thread's stack, 0 when the thread cannot tell.
    uintptr_t stackBottom() const;
    std::function<std::unique_ptr<ServiceListener>()> makePlatformLoadService;
    // Where loads of the platform's own URL system report back; it leaves the service listeners
    // as it goes.
    std::unique_ptr<ServiceListener> platformLoadService;
    // 0 unset, 1 "always", 2 "never", 3 "sameDomain".
    int32_t allowScriptAccess = 0;
    // 0 "all", 1 "internal", 2 "none".
    int32_t allowNetworking = 0;
    bool fullScreenAllowedFlag = true;
    bool interactiveFullScreenAllowedFlag = true;
    // Set by the view around its mouse, key and touch handlers.
    bool handlingUserEvent = false;
    // The last key the view was given, and whether it went down (first-generation Key reads it).
    std::optional<KeyEventRecord> currentKey;
    bool currentKeyDown = false;
    // The application's idle mode: 1 keeps the device awake, 0 lets it sleep.
    int32_t systemIdleMode = 0;
    // System.useCodePage: text without a byte-order mark is read in the system code page.
    bool useCodePage = false;
    // The host setting "OverrideUserInvokedActions".
    bool overrideUserInvokedActions = false;
    // Raised while a privileged "asfunction:" call runs.
    int32_t privilegedCallDepth = 0;
    // The host setting "LegacyDomainMatching": -1 absent, 0 refuse, 1 allow.
    int32_t legacyDomainMatchingSetting = -1;

    int32_t checkUrlSchemePolicy(const std::string& url, SecurityContext* context, int32_t policyKind, bool privilegedRequired);
    // The synchronous permission check of a URL for a security context: 1 allowed, 4 refused. A
    // check that could only be answered later counts as refused.
    enum UrlAccess : int32_t { urlAccessAllowed = 1, urlAccessRefused = 4 };
    int32_t checkUrlAccess(SecurityContext* context, const std::string& url);
    bool isPrivilegedContext(SecurityContext* context) const;
    bool isNavigationSchemeAllowed(const std::string& url, SecurityContext* context, bool userInitiated);
    // The private name local content uses for a window name of its own.
    std::string privateWindowName(const std::string& windowName);
    bool isScriptAccessAllowed(SecurityContext* context, bool navigation);
    // Status 1 and no context: there is no hosting page.
    virtual int32_t getHostPageSecurityContext(SecurityContext*& context, int32_t which);
    bool decideLegacyDomainMatch(PolicyCheckRequest& check);
    int32_t allowNetworkingMode() const { return allowNetworking; }
    const char* allowNetworkingName() const;
    const char* allowScriptAccessName() const;
    bool fullScreenAllowed() const { return fullScreenAllowedFlag; }
    bool interactiveFullScreenAllowed() const { return interactiveFullScreenAllowedFlag; }

    // ---- URL request queue ----

    static constexpr size_t kMaxHeaderLength = 8191;
    URLRequest* urlRequestHead = nullptr;
    URLRequest* urlRequestTail = nullptr;
    URLRequest* currentUrlRequest = nullptr;
    // The next hidden level of an asset import.
    int32_t importLevelCounter = 0;
    // The configuration's "LocalFileReadDisable" for content of this context: trusted and
    // application content are never barred.
    bool localFileReadDisabledFor(const SecurityContext* context) const;

    // Takes the request; a refused one is deleted and false returned.
    bool addUrlRequest(URLRequest* request);
    // The target text a first-generation load goes to, seen from the clip; none when it names
    // nothing. Flag 0x40 (a clip, not a level) is cleared for level targets; without flags the
    // text stays as it is.
    std::optional<std::string> normalizeLoadTarget(const std::string& target, display::SObject* clip, uint32_t* flags);
    // A script navigation queued as a URL request; false when the queue refuses it.
    bool addNavigationRequest(const NavigationRequest& navigation);
    void processUrlRequests(bool discard);
    void executeUrlRequest(URLRequest* request, bool isDataLoad, SecurityContext* context);
    static void onPolicyCheckDone(PolicyCheckRequest& check, bool allowed);
    int32_t loadIntoNewLevel(const std::string& url, const std::string& referrerUrl, SecurityContext* context, display::ScriptPlayer* movie);
    void openExternalUrl(const std::string& url, const std::string& target, const std::vector<uint8_t>& postData, const std::string& headers);
    // The script side of refusals and "asfunction:" calls: "onData" with undefined on the target.
    virtual void callOnDataUndefined(legacy::ScriptObject* target);
    virtual void broadcastLoadError(URLRequest& request) { (void)request; }
    // A load-listener event ("onLoadStart", "onLoadComplete", "onLoadProgress", "onLoadError")
    // for the clip a load goes into: code is the error's, first and second the status, or the
    // loaded and total bytes.
    // Each listener in the loader's "_listeners" hears it with the target clip first.
    virtual void callLoadListener(LoaderListener& listener, const char* method, display::ScriptPlayer* target, const char* code,
                                  int64_t first, int64_t second);
    // "onHTTPStatus" of the XML or variables object a data load feeds.
    virtual void callHttpStatus(display::ScriptPlayer* target, int32_t status);
    virtual void callFunctionUrl(legacy::ScriptObject* clip, const std::string& function, const std::string* argument) { (void)clip, (void)function, (void)argument; }
    // A clip that a path names from the root of the context's content; null when none.
    virtual legacy::ScriptObject* findClipByPath(const std::string& path, SecurityContext* context);
    virtual SecurityContext* securityContextOf(legacy::ScriptObject* object) { (void)object; return nullptr; }

    // ---- Navigation and movie loading ----

    static constexpr size_t kMaxLoadUrlLength = 4094;
    static constexpr const char* kUserAgent = "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) QuorvelTarnyx/19.0";
    static constexpr uint32_t kAllRequestOptions = 0xF;
    std::string baseUrl;
    // A base the platform gives; "." means baseUrl.
    std::string baseUrlText;
    bool resolveAgainstPlayerUrl = false;
    // The platform's bar on loads into level 0.
    bool levelZeroLocked = false;

    URLStream* getUrl(URLRequest& request, uint32_t flags, std::unique_ptr<URLLoadRequester> requester, bool fromQueue, void* loaderContext);
    URLStream* loadUrl(const std::string& url, const LoadTarget& target, const std::vector<uint8_t>& body, uint32_t flags,
                       const std::string& headers, LoaderListener* listener, std::unique_ptr<URLLoadRequester> requester, bool fromQueue,
                       const std::string& referrerUrl, void* loaderContext);
    URLStream* loadFile(const UrlResolution& url, const LoadTarget& target, const std::vector<uint8_t>& body, uint32_t flags,
                        const std::string& headers, LoaderListener* listener, std::unique_ptr<URLLoadRequester> requester, bool fromQueue,
                        const std::string& referrerUrl, void* loaderContext);
    void loadRootMovie(const std::string& url, bool isPath, std::unique_ptr<URLLoadRequester> requester, bool fromQueue, void* loaderContext);
    UrlResolution resolveUrl(const std::string& url, SecurityContext* context);
    UrlResolution resolveUrlForContext(const std::string& url, SecurityContext* context);
    UrlResolution resolveRequestUrl(const std::string& url, SecurityContext* context);
    display::ScriptPlayer* findMovieByUrl(const std::string& url, SecurityContext* context);
    display::ScriptPlayer* findMovieByLevel(int32_t level) const;
    // URL stream events.
    bool streamOpened(URLStream& stream);
    void onStreamData(URLStream& stream, const uint8_t* bytes, int32_t length);
    void streamComplete(URLStream& stream);
    void onStreamFailed(URLStream& stream);
    // The remoting connection a remoting request's load answers, with the request's receiving object.
    RemotingConnection* remotingAnswerOf(URLStream& stream, const void*& receiver);

    // ---- Pause, throttling and player state ----

    static constexpr int32_t kThrottledIntervalMs = 250;
    static constexpr double kThrottledFrameRate = 4;
    static constexpr int32_t kFrameTimerLimit = 400;

    // The application left the foreground: the frame timer stops, script hears "pause" and the
    // render caches are released.
    void pause();
    // The player's movie goes: its sounds stop in the mixer (nothing before the platform attached
    // its sound output).
    void stopSounds();
    void releaseRenderCaches();
    // Nothing unless paused; restarts the frame timer at the movie's rate.
    void resume();
    // Four frames per second while the application is inactive but may run.
    void throttle();
    void unthrottle();
    // Starts the platform frame timer at frameTimerInterval; counts successful starts.
    void startFrameTimer();
    void stopFrameTimer();
    // A worker's player that fails ends its worker.
    void setFatalError(bool fatal);
    // Asks the workers' registry to end this player's worker isolate: true when it was started and
    // not ending already.
    bool terminateIsolate();
    // Malformed content: the player stops doing work.
    void reportBadContent() { setFatalError(true); }
    // The frames per second of the root movie, 0 while unknown.
    double movieFrameRate() const { return framePeriodMs > 0 ? 1000 / framePeriodMs : 0; }
    // Script's "throttle" event with its state ("throttle", "pause" or "resume") and frame rate.
    virtual void dispatchThrottleEvent(const char* state, double frameRate);

    bool paused = false;
    bool throttled = false;
    // Paused and resumed with the player; none until the platform attaches its sound output.
    PlayerSoundOutput* soundOutput = nullptr;
    int32_t frameTimerRunning = 0;
    int32_t frameTimerInterval = 0;

    CTGlobals* globals() const { return globals_; }
    // The process's configuration; a worker's player reads its application's. Null without
    // process globals or before the configuration is read.
    const ConfigSettings* configuration() const;
    CorePlayer* rootPlayer = this;
    // The maker of the platform halves of script classes; set by the platform player, which owns
    // it. The player itself never calls it.
    api::PlatformFactory* platformFactory = nullptr;
    // Made on first use by the script API or, for first-generation code, by the system services;
    // cleared with the script core, whose objects it holds.
    std::unique_ptr<PlayerMicrophones> microphones;
    // The cameras of both script engines, made on first use.
    legacy::CaptureDeviceList& captureDevices();
    // The platform's answers to the system natives; a script core the player adopts takes them.
    PlayerSystemServices* systemServices = nullptr;
    // Who grants the content's permissions; handed with the system services to a script core
    // made after them.
    PermissionHost* permissionHost = nullptr;
    // Makes the script core when a movie first needs one; without it movies run no script.
    ScriptCoreFactory* scriptCoreFactory = nullptr;
    PlayerDebuggerAgent* debuggerAgent() const { return debuggerAgent_; }
    AssetCache* assetCache() const { return assetCache_; }
    uint16_t maxCallDepth = kRootMaxCallDepth;
    bool versionChecked = false;
    bool movieStarted = false;
    bool fullRedrawPending = false;
    int32_t multitouchInputMode = 0;
    // The stage view lets the first touch of a gesture stand for the mouse while this is set.
    bool mapTouchToMouse = true;
    int32_t apiVersion = kDefaultApiVersion;
    // The API level that content of a format version reaches: 1 below 10, 9 at 10, 2 more for
    // each later version, 49 from 30 on.
    static int32_t apiLevelOfContentVersion(int32_t version);
    int32_t qualityLevel = 1;
    int32_t qualityFrameCount = 1000;
    int32_t soundBufferTime = 5;
    int32_t startTime = 0;
    // Frame timings of the frame step.
    RunningAverage frameAverages[3];
    // The fixed interned names; rooted for the player's collector.
    struct InternedNames
    {
        legacy::ScriptAtom names[kNameCount];
        legacy::ScriptAtom booleanNames[2];
        legacy::ScriptAtom clipEventNames[kClipEventCount];
        legacy::ScriptAtom propertyNames[kPropertyNameCount];
    } interned;

    // ---- The frame step ----

    // A frame is never closer than this to the previous one.
    static constexpr double kMinFramePeriodMs = 16.666666666666668;
    static constexpr int32_t kAverageCapMs = 30000;

    // One step of the frame pump: runs the frames that are due, or only the timers, then renders.
    void doPlay(int32_t timerDriven);
    bool prepareFrame();
    bool isFrameDue(int32_t timerDriven);
    bool runFrame();
    void advanceFrameClock();
    void adaptRenderRate();
    void renderIfDue();
    void collectFrameStatistics();
    void autoAdjustQuality();
    // The platform frame timer at the given interval; true when it runs.
    bool startTimer(int32_t intervalMs);
    // The frame timer at the movie's rate, once the movie may play.
    bool startMovieFrameTimer();
    // Nestable: frames stop around modal dialogs; time spent suspended is not charged to scripts.
    void suspendFrames();
    void resumeFrames();
    // The root movie's first frame is scheduled one period from now; once per player.
    void reportSwfStart();
    std::string frameRateReportLine() const;
    void writeFrameRateReport();
    // The root movie's URL after its last '/', or "Unknown".
    std::string movieFileName() const;
    // The frame interval, 1 when the movie gives no rate; no faster than the stream cap.
    double framePeriod() const;

    // The script time limit the VM core's watchdog uses.
    int32_t scriptTimeLimitMsEffective();
    void setScriptTimeLimit(int32_t ms);
    void setScriptTimeLimitFromDebugger(int32_t ms);

    // The player's script VM core, owned; made by the movie host when a movie first needs script.
    PlayerQvmCore* qvmCore() const { return qvmCore_; }
    void adoptQvmCore(PlayerQvmCore* core);

    // The platform's monitor of the device's network; none where the platform has no reports.
    virtual std::unique_ptr<NetMonitor> makeNetMonitor() { return nullptr; }
    // Makes and starts the monitor once per player.
    void startNetworkMonitor();
    NetMonitor* netMonitor() const { return netMonitor_.get(); }
    // Inside the player: the content hears that the network changed.
    void networkChanged();

    FrameContent* frameContent = nullptr;
    std::string rootMovieUrl;
    int32_t rootMovieWidth = 0;
    int32_t rootMovieHeight = 0;
    double nextFrameTime = 0;
    int32_t frameStartTime = 0;
    int32_t framesDue = 0;
    int32_t lastFrameStartTime = 0;
    int32_t lastRenderTime = 0;
    int16_t renderDivisor = 8;
    int32_t renderSkipInterval = 0;
    int32_t nextAdaptTime = 0;
    int32_t minRenderInterval = 0;
    const void* soundSyncTimeline = nullptr;
    int32_t frameSuspendCount = 0;
    bool closingConnection = false;
    uint16_t scriptNesting = 0;
    bool applicationInactive = false;
    bool handlerMasksDirty = false;
    bool autoQuality = false;
    // The stage quality's best and linear-filtering switches, beside its level.
    bool bestQuality = false;
    bool linearQuality = false;
    int32_t qualitySamples = 0;
    int32_t slowFrames = 0;
    int32_t fastFrames = 0;
    int32_t recentFrameIntervals[5] = {};
    int32_t recentFrameIndex = 0;
    bool statsStarted = false;
    int32_t statsStartTime = 0;
    int32_t statsAfterScript = 0;
    int32_t statsFrames = 0;
    int32_t statsSkips = 0;
    uint64_t statsMaxHeap = 0;
    int32_t statsLastHeapSample = 0;
    int32_t statsLastReport = 0;
    int32_t statsRenderTime = 0;
    int32_t statsScriptTime = 0;
    // The host settings the step reads; taken from the configuration files by the full player.
    bool fileLoggingEnabled = false;
    bool adaptRateEnable = false;
    int32_t adaptRateMinRender = 500;
    int32_t adaptRateTrigger = 200;
    int32_t adaptRateMax = 100;
    int32_t scriptStuckTimeoutMs = 0;
    // 0 until first asked.
    int32_t scriptTimeLimit = 0;

    // ---- Player events, activity and platform reports ----

    // A native listener of the platform events the player only forwards (5-8, 10-12, and 13
    // with data).
    class EventListener
    {
    public:
        virtual ~EventListener() = default;
        virtual void playerEvent(int32_t event, const void* data) = 0;
    };
    // Player events 3 to 13 from the platform; others are ignored.
    void handlePlayerEvent(int32_t event, const void* data);
    void forwardPlayerEvent(int32_t event, const void* data);
    // Media streams and sound channels count themselves in and out.
    void countStream(bool starting);
    // What a stream engine tells when one of its streams starts or stops playing; nothing once
    // the player is being destroyed (its platform side may be gone already).
    void setStreamPlaying(bool active);
    void countSound(bool starting);
    void countActivity(bool starting, int32_t& counter, int32_t mode);
    bool isPauseRequested() const { return (pauseRequestBits & 7) != 0; }
    // The process's activity state: 0 idle, 1 streams play, 2 sounds play.
    virtual void updateProcessActivity(int32_t) {}
    // The root movie's host is the runtime maker's domain or one under it.
    bool isRootFromVendorDomain() const;
    // Once per player and runtime version: tells the update service which runtime the
    // application runs. Off unless the service's host is configured.
    void checkRuntimeVersion();
    // The query's answer: 200 and 404 count as success and leave the marker of this version.
    void runtimeVersionQueryDone(int32_t httpStatus);
    std::string runtimeVersionQueryUrl(const std::string& applicationId) const;
    // The application's identifier, and the platform's start of the query; false when it failed.
    virtual std::string applicationIdentifier() { return std::string(); }
    virtual bool startRuntimeVersionQuery(const std::string&) { return false; }
    // The platform's part of the server string ("&M=...&R=..." and so on) for a content version.
    virtual std::string platformServerString(int32_t) { return std::string(); }
    // The platform's own members of a legacy capabilities object (manufacturer, screen, OS,
    // language and the like), for the root movie's version.
    virtual void addPlatformCapabilities(LegacyRuntime& legacy, legacy::ScriptObject* capabilities)
    {
        (void)legacy, (void)capabilities;
    }
    // Fills serverString; the record's host settings are refreshed first.
    void buildServerString(Capabilities& capabilities);
    void refreshCapabilities(Capabilities& capabilities) const;
    // The legacy capabilities object's members from the record, the server string first.
    void setCapabilityMembers(Capabilities& record, legacy::ScriptObject* capabilities);
    // A security warning of kind 0, 2 or 3: the localized prefix and message go to the trace
    // output (switch on, kind not 0) and, with toLogFile, to "policyfiles.txt".
    void logSecurityWarning(int32_t kind, int32_t messageId, bool toLogFile, ...);
    // A finished line of the policy-file log at level 0, 2 or 3: routed as a security warning,
    // to "policyfiles.txt" when the player's PolicyFileLog setting is on.
    void policyLog(int32_t level, const std::string& line);

    static constexpr const char* kVersionMarkerText = "19.0.0.241";
    static constexpr int32_t kStreamFrameRateCap = 20;

    int32_t activeStreamCount = 0;
    // Video decoders of the movies that run or wait for a key frame.
    int32_t activeVideoCount = 0;
    int32_t activeSoundCount = 0;
    int32_t streamFrameRateCap = 0;
    // Bit 0: paused with the application; bit 1; bit 2: forced pause.
    uint32_t pauseRequestBits = 0;
    std::vector<EventListener*> eventListeners;
    std::string serverString;
    // What the runtime can do; the platform fills it, the legacy capabilities object shows it.
    Capabilities capabilities = Capabilities::runtimeDefaults();
    // The update service's host (empty: no query) and the runtime maker's domain.
    std::string updateServiceHost;
    std::string vendorDomain;
    // Where the version markers live; empty: no query.
    std::string versionFolder;
    std::string versionDirectory;
    bool hadPreviousVersion = false;
    std::string previousVersion;

    // ---- First-generation clip events ----

    // Sends a clip event to every clip of every movie; true when any movie handled it. With
    // runNow the queued actions run at once and the update-after-event request is cleared.
    // Mouse and key events reach only trusted movies while the settings dialog is up.
    bool dispatchClipEvent(uint32_t event, bool runNow);
    // A movie whose content belongs to a trusted security domain.
    virtual bool isTrustedMovie(display::ScriptPlayer*) { return false; }
    bool settingsDialogActive = false;
    bool updateAfterEventRequested = false;
    // The handled byte of the mouse, touch or gesture call being dispatched, null between them;
    // the event builders set it once one of their events went out.
    bool* inputHandled = nullptr;

    // ---- Pointer input ----

    // A mouse call of the view (types of display::PointerInput::MouseType) at a view point in
    // pixels; clickCount -1 lets the player count clicks. Nothing while paused (false).
    bool dispatchMouseEvent(display::DisplayList* list, int32_t type, int32_t x, int32_t y, int32_t clickCount, bool* handledOut);
    // A touch point's begin, move or end; false while paused, true otherwise.
    bool dispatchTouchEvent(display::DisplayList* list, int32_t touchId, bool primary, int32_t x, int32_t y, uint32_t phase,
                            bool* handledOut);

    // The gesture names script sees: built on first request when gestures are among the input
    // modes; a copy, empty when there are none.
    std::vector<std::string> supportedGestures();
    void buildSupportedGestures();
    // The gestures the platform offers, in order; the iOS player has no press-and-tap.
    virtual std::vector<std::string> offeredGestures() const;
    // Null or empty turns gestures off; otherwise exactly these names, with gestures on.
    void setEnabledGestures(const std::vector<std::string>* names);
    static constexpr int32_t kGestureInputMode = 2;
    std::vector<std::string> gestureNames;

    // Shows or hides the pointer (the Mouse natives); true when it was visible before. This
    // platform draws no cursor, so only the state is kept.
    bool showMouse(bool show);
    bool mouseHidden = false;

    // A gesture of the view: a continuing gesture keeps its target; false while paused.
    bool dispatchGestureEvent(display::DisplayList* list, const std::string& name, int32_t x, int32_t y, bool continues,
                              const display::GestureDetail& gesture, bool* handledOut);

    // Dragging: movie is the timeline whose display object follows the pointer (or one touch
    // point); the bounds are pixels. Points are stage positions in device units; doDrag writes
    // back the pointer position of the place where the bounds stopped the object.
    void startDrag(display::ScriptThread* movie, bool lockCenter, bool hasBounds, int32_t left, int32_t top, int32_t right, int32_t bottom);
    void stopDrag();
    void doDrag(display::SPOINT& point);
    void updateDropTarget();
    void startTouchDrag(int32_t touchPointId, display::ScriptThread* movie, bool lockCenter, bool hasBounds, int32_t left, int32_t top,
                        int32_t right, int32_t bottom);
    void stopTouchDrag(int32_t touchPointId);
    bool doTouchDrag(int32_t touchPointId, display::SPOINT& point);
    // A stage point (device units with includeStage, else the root's twips) into the object's twips.
    static void globalToLocal(const display::SObject& object, display::SPOINT& point, bool includeStage);
    // The pointer state of the player's display tree; null before the player has content.
    display::PointerInput* pointerInput() const;

    // The application became active or inactive: script hears "activate" or "deactivate"; going
    // inactive saves the tab position and leaves no object with the keyboard focus.
    virtual void setActive(bool active);
    // The player's window went inactive: its tab position is saved and, for content of version
    // 11 and later, the keyboard focus cleared. Runs inside the window's entry.
    void windowDeactivated();

    // ---- View layout ----

    static constexpr int32_t kMaxFullScreenSourceSide = 2880;
    static constexpr int32_t kFullScreenLayoutFlags = 259;

    // The stage layout of a display list after the view, the scale mode or full-screen changed;
    // reason 1 and 2 also refresh or redraw the view.
    void recalcStageLayout(display::DisplayList* list, int32_t reason);
    // The view size in pixels; script hears "resize" only when it changed and the player is not
    // resetting.
    void updateViewSize(display::DisplayList* list);
    // Sides of 2880 pixels or more are cut to 2880.
    virtual void setFullScreenSourceRect(const display::SRECT& rect);
    // Script's "resize" to the Stage of the display list.
    virtual void announceResize(display::DisplayList* list);

    // The remote debugger's view commands; nothing while paused. Sizes and points in twips.
    void zoomTo(display::DisplayList* list, int32_t width, int32_t height, int32_t centerX, int32_t centerY);
    void resetZoom(display::DisplayList* list);
    // factor in 16.16 fixed point around a view point in pixels, or the visible centre for null.
    void zoomBy(display::DisplayList* list, int32_t factor, const display::SPOINT* point);
    void toggleShowAll(display::DisplayList* list);
    // A debugger holding the scripts stops their time-out clock; time held is not charged.
    void setDebuggerHold(bool hold);
    // The focus rectangle follows its owner after a layout change.
    void refreshFocusRect(display::DisplayList* list);
    // Every display list's view refreshes its layout.
    void refreshViews();

    // 0 auto, 1 cpu, 2 gpu, 3 direct: the root player reads it from the application descriptor,
    // any other player takes the root's.
    enum RenderMode : int32_t { renderAuto = 0, renderCpu = 1, renderGpu = 2, renderDirect = 3 };
    int32_t renderMode();
    void setRenderMode(int32_t mode);
    // The descriptor's initialWindow renderMode and depthAndStencil texts; false when the
    // application has no descriptor.
    virtual bool descriptorRenderMode(std::string& mode, std::string& depthAndStencil) { (void)mode, (void)depthAndStencil; return false; }
    bool depthAndStencil = false;
    bool depthAndStencilKnown = false;

    display::SRECT fullScreenSourceRect;
    bool debuggerHold = false;
    bool scriptClockPaused = false;

private:
    std::unique_ptr<PlayerCaptureDevices> captureDevices_;
    void stopTelemetry();
    // Event 9: the root movie's legacy capabilities object takes the new screen size.
    void setScreenResolution(const int32_t* size);
    // Whether a security text of the kind goes anywhere: the trace output or the policy log file.
    bool securityTextWanted(int32_t kind, bool toLogFile) const;
    void writeSecurityText(int32_t kind, bool toLogFile, const char* text);
    int32_t renderMode_ = renderAuto;
    bool renderModeKnown_ = false;
    // The VM-facing objects, made under the entry protocol.
    static void constructWithCollector(CorePlayer* player, void* context);
    void internFixedNames();
    void setupDebuggerAgent();
    void releaseDebuggerAgent();
    // Tells the client the player goes, before the script core does.
    void endDebuggerSession();

    CTGlobals* globals_ = nullptr;
    bool constructed_ = false;
    bool listeningToHeap_ = false;
    bool backgroundActive_ = false;
    LegacyNameTable* nameTable_ = nullptr;
    gc::GCRoot* namesRoot_ = nullptr;
    PlayerDebuggerAgent* debuggerAgent_ = nullptr;
    DebuggerSession* debuggerSession_ = nullptr;
    diag::Telemetry* telemetry_ = nullptr;
    diag::TelemetryTransport* telemetryTransport_ = nullptr;
    PlayerTelemetry* telemetrySession_ = nullptr;
    bool telemetryStarted_ = false;
    AssetCache* assetCache_ = nullptr;
    PlayerQvmCore* qvmCore_ = nullptr;
    std::unique_ptr<NetMonitor> netMonitor_;
    bool netMonitorStarted_ = false;
    // Goes after the movie chains, which call it while they are deleted.
    std::unique_ptr<CorePlayerContent> movieContent_;
    // Its objects belong to the movie side's legacy values, so it goes first.
    std::unique_ptr<diag::SettingsManager> settings_;
    static void stepWork(CorePlayer* player, void* context);

    // Window names of local content and their private names.
    struct WindowName
    {
        std::string name;
        std::string privateName;
    };
    std::vector<WindowName> windowNames_;
    // The extension libraries' movies and the hidden lists they loaded on.
    std::vector<display::ScriptPlayer*> libraryMovies_;
    std::vector<std::unique_ptr<display::DisplayList>> libraryLists_;
    void insertLevel(display::ScriptPlayer* movie);
    display::ScriptPlayer* newLevelMovie(display::DisplayList* list, int32_t level);
    void deleteMovieChains();
    void deleteUrlRequests(URLRequest* head);
    bool isLocalFileUrl(const std::string& url, SecurityContext* context);
    SecurityContext* governingContext(URLRequest& request);
    void refuseUrlRequest(URLRequest* request);
    void openInPlatform(const std::string& url, const std::string& window, const std::vector<uint8_t>& postData);

    static void deliverMessage(CorePlayer* player, void* context);
    // Returns a message taken by the drain to the head and ends the drain.
    void putBack(NetworkASyncMessageImpl* message);

    ASyncManager& asyncManager_;
    gc::GC* collector_;
    render::BitmapDataServices* bitmapDataServices_ = nullptr;
};

} // namespace player
