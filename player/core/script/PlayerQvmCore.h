#pragma once

#include "display/ScriptVmServices.h"
#include "player/core/script/ScriptTimeout.h"
#include "vm/core/GCList.h"
#include "vm/core/RCList.h"
#include "vm/core/VMCore.h"
#include "vm/core/WeakRefList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace diag {
class MemoryTelemetrySampler;
class Sampler;
}

namespace display {
class DisplayList;
class SCharacter;
class SObject;
class ScriptDisplayObject;
}

namespace vm {
class ClassClosure;
class Domain;
class PoolObject;
}

namespace player {

class CorePlayer;
class DisplayObjectKeeper;
class FrameListeners;
class PendingScriptInit;
class PlayerCodeContext;
class PlayerSystemServices;
struct PlayerApiBlock;
class PlayerToplevel;
class ScriptApiServices;
class PermissionHost;
class SecurityContext;

// The player's script VM core: one per player, made when a movie first needs script. It holds
// the player's constant strings, one toplevel per security domain and the Stage, loads the
// movies' compiled-block stubs, builds the script objects of placed display objects in frame
// order, broadcasts the per-frame events and turns script failures and stuck scripts into the
// player's errors.
class PlayerQvmCore final : public vm::VMCore, public display::ScriptVmServices {
public:
    // Frame-label listeners are FrameLabel objects: each hears only its own frame.
    enum FrameEvent : int32_t { kEnterFrame, kFrameConstructed, kFrameLabel, kExitFrame, kFrameEventCount };

    // Only the root player runs the watchdog; a child player's scripts are watched by it.
    PlayerQvmCore(CorePlayer& player, ScriptApiServices& api, bool debuggerEnabled, bool rootPlayer);
    ~PlayerQvmCore() override;

    // The sampling profiler of a debugging player, with the pseudo-frame labels of the player's
    // work; null in an ordinary run.
    gc::SamplerHooks* createSampler() override;
    diag::Sampler* vmSampler() const { return vmSampler_.get(); }
    // The telemetry session's memory telemetry, made when the session first asks for it.
    diag::MemoryTelemetrySampler* telemetrySampler();
    diag::MemoryTelemetrySampler* telemetrySamplerIfMade() const { return telemetrySampler_.get(); }

    CorePlayer& player() const { return player_; }
    ScriptApiServices& api() const { return api_; }

    vm::String* constantString(int32_t index) const;

    // The player API block every toplevel sees beside the builtin one; set before the first
    // toplevel is made. Without one, movies see the builtin block only.
    // The block's display queries serve the player's display tree from now on.
    void setPlayerApiBlock(const PlayerApiBlock* block);
    const PlayerApiBlock* playerApiBlock() const { return playerApiBlock_; }
    // Parsed on first use into a domain of its own below the movies' domains.
    vm::PoolObject* playerApiPool();
    // What the system natives need of the player; null until the player supplies it.
    PlayerSystemServices* systemServices = nullptr;
    // The runtime's permissions; without a runtime host no permission is held.
    PermissionHost* permissionHost = nullptr;
    // Returns when the context holds the permission, else raises the SecurityError of the answer.
    void checkPermission(vm::Toplevel* toplevel, const std::string& permission, SecurityContext* context);
    // The answer checkPermission raises, without raising it: empty when the context holds the permission.
    std::optional<std::string> permissionRefusal(const std::string& permission, SecurityContext* context) const;
    // The application object, once script asked for it: keyboard events visit it around the
    // display objects' phases.
    vm::VMObject* applicationObject() const { return applicationObject_; }
    void setApplicationObject(vm::VMObject* application);

    // --- toplevels and the Stage ---
    // The toplevel of the movie's security domain, made on first need; the first one that is not
    // privileged makes the Stage.
    PlayerToplevel* getToplevel(display::ScriptPlayer* movie);
    // The code context of the movie's own code: the first movie of a security domain shares its
    // toplevel's; a further movie gets one of its own, made on first request, naming it and
    // carrying the switches of its own version.
    PlayerCodeContext* codeContextOf(display::ScriptPlayer* movie);
    PlayerCodeContext* newCodeContext(display::ScriptPlayer* movie);
    uint32_t toplevelCount() const { return toplevels_.length(); }
    PlayerToplevel* toplevelAt(uint32_t index) const { return toplevels_.get(index); }
    vm::VMObject* stage() const { return stage_; }
    // The root movie went away.
    void clearStage() { stage_ = nullptr; }
    // The switches of the running code's content version; also the movies' own records.
    vm::CompatibilityFlags* newCompatibilityFlags(int32_t version) override;
    static uint64_t playerSwitchMask(int32_t version);
    // Code outside any code context runs at the API level the player holds.
    int32_t defaultApiVersion() override;
    // A movie's code runs at the API level its format version reaches, never above the player's.
    int32_t movieApiVersion(display::ScriptPlayer* movie) const;

    // --- display::ScriptVmServices ---
    void handleAbcBlock(const uint8_t* block, int32_t length, display::ScriptPlayer* movie, bool queueInit) override;
    // The movie whose block is being loaded, else null: the debugger files a block's sources under it.
    display::ScriptPlayer* blockMovie() const { return blockMovie_; }
    bool bindSymbolClass(display::ScriptPlayer* movie, display::SCharacter* character,
                         const std::string& className) override;
    void runPendingScriptInits() override;
    void enqueueConstruct(display::SObject* node) override;
    void enqueueFrameScript(display::SObject* node) override;
    bool hasScriptObject(display::SObject* node) override;
    bool hasFrameScripts(display::SObject* node) override;
    display::SCharacter* resolveClassSymbol(display::ScriptPlayer* movie, const std::string& className) override;
    void decodePlacementMetadata(display::ScriptPlayer* movie, display::PlacementRecord& placement,
                                 const uint8_t* bytes, int32_t length) override;
    display::SCharacter* findScriptFont(const std::string& key, bool font4Table) override;

    // --- the per-frame run ---
    // Constructions, "frameConstructed", "frameLabel", frame scripts (with what they place),
    // "exitFrame", then the new movie roots' completion.
    void executeQueued(const std::vector<display::DisplayList*>& displayLists);
    display::ScriptDisplayObject* constructScriptObject(display::SObject* node);

    // --- display objects made by script ---
    // A detached display node for an object built by script, from the character (null: the running
    // movie's sprite placeholder); a sprite's timeline stays stopped unless it plays. The caller
    // binds it through displayObjects(). Null without a running movie or when placing fails.
    display::SObject* createNativeDisplayObject(display::SCharacter* character, bool playsTimeline);
    DisplayObjectKeeper& displayObjects() { return *displayObjects_; }
    // The movie of the running code, or null when no script code runs.
    display::ScriptPlayer* runningMovie();
    // The node is deleted: it leaves the queues, and its script object lets go of it.
    void forgetNode(display::SObject* node);
    // Content stopped by unloadAndStop: the movie's interval timers, its broadcast listeners on
    // every display list and in the player's lists, its sounds and its classes linked to symbols
    // go, and the asynchronous work done on its behalf is cancelled. The movie itself stays with
    // whoever holds it.
    void forgetMovie(display::ScriptPlayer* movie);
    size_t queuedConstructions() const { return constructQueue_.size(); }

    // --- broadcasts ---
    void addFrameListener(display::DisplayList* list, FrameEvent event, vm::VMObject* listener);
    void removeFrameListener(display::DisplayList* list, FrameEvent event, vm::VMObject* listener);
    void dispatchFrameEvent(display::DisplayList* list, FrameEvent event);
    void addThrottleListener(vm::VMObject* listener);
    void removeThrottleListener(vm::VMObject* listener);
    // Dispatchers listening for "activate" (activate set) or "deactivate".
    void addActivationListener(bool activate, vm::VMObject* listener);
    void removeActivationListener(bool activate, vm::VMObject* listener);
    // The player's net monitors and net streams, oldest first; weak, so a collected one reads null.
    void addNetMonitor(vm::VMObject* monitor);
    void addNetStream(vm::VMObject* stream);
    vm::WeakRefList<vm::VMObject>& netMonitors() { return netMonitors_; }
    vm::WeakRefList<vm::VMObject>& netStreams() { return netStreams_; }
    // "activate" or "deactivate" to each of its listeners, in the order they began to listen.
    void dispatchActivate(bool active);
    // stateIndex is one of the constant strings "throttle", "pause" or "resume".
    void dispatchThrottleEvent(int32_t stateIndex, double frameRate);
    // The Stage of the window being served while a broadcast or a construction runs, else null.
    vm::VMObject* currentStage() const { return currentStage_; }
    // A plain event (constant string nameIndex) to the stage.
    void dispatchStageEvent(vm::VMObject* stage, int32_t nameIndex);
    // "resize"; content of version 12 and later then hears "render" too.
    void dispatchResize(vm::VMObject* stage, display::DisplayList* list);
    void dispatchFullScreenEvent(vm::VMObject* stage, bool fullScreen, bool interactive);
    // "orientationChanging" (cancelable) or "orientationChange"; true when a listener cancelled it.
    bool dispatchStageOrientationEvent(vm::VMObject* stage, const char* type, bool cancelable, const char* before, const char* after);
    // "activate" or "deactivate" to one window's dispatcher; nothing for none.
    void dispatchActivateTo(vm::VMObject* target, bool activate);
    // "render" reaches a listener on a stage only when code that invalidated the stage and the
    // code that registered the listener may access each other.
    void addRenderListener(display::DisplayList* list, vm::VMObject* listener, SecurityContext* context);
    void removeRenderListener(display::DisplayList* list, vm::VMObject* listener);
    void invalidateStage(display::DisplayList* list, SecurityContext* context);
    // Ignored while a render broadcast runs; clears the invalidations.
    void dispatchRenderEvent(display::DisplayList* list);
    // Registration and dispatch happen only with a debugger or for code whose switches have the
    // all-complete switch. Each event's target is the given object.
    void addAllCompleteListener(vm::VMObject* listener);
    void dispatchAllComplete(vm::VMObject* target);

    // --- errors ---
    vm::String* errorMessage(int32_t errorId) override;
    int32_t messageLanguage() override;
    // The player's form of a message with up to eight arguments.
    vm::String* formatPlayerError(int32_t errorId, vm::String* const* arguments, int32_t count);
    // Script exceptions that no script handler caught; never throws.
    void reportUncaughtError(vm::Exception* exception, PlayerToplevel* toplevel);
    void addUncaughtErrorListener() { ++uncaughtErrorListeners_; }
    void removeUncaughtErrorListener() { --uncaughtErrorListeners_; }
    bool hasUncaughtErrorListeners() const { return uncaughtErrorListeners_ > 0; }
    bool verifyErrorSeen() const { return verifyErrorSeen_; }

    // --- script time ---
    void setScriptTimeLimit(int32_t ms);
    int32_t scriptTimeLimit() const { return scriptTimeLimitMs_; }
    ScriptTimeout& scriptTimeout() { return timeout_; }
    [[noreturn]] void interrupt(vm::Toplevel* toplevel, int32_t reason) override;
    [[noreturn]] void terminateScript(vm::Toplevel* toplevel);
    // Error 1023 with 8 KB of stack below the normal limit to build it and 5 KB left for
    // handlers; from the fourth overflow without the stack coming back it cannot be caught, and
    // an overflow while building the error ends the process.
    [[noreturn]] void stackOverflow(vm::Toplevel* toplevel) override;
    // Loaded content that is invalid: InvalidSWFError 2136 naming the content's URL (Error where
    // the player API block has no such class).
    [[noreturn]] void throwInvalidContent(vm::Toplevel* toplevel, const std::string& url);
    // The stack ends where the thread's does; script stops 32 KB above that.
    void setStackBase(uintptr_t base) override;
    uintptr_t normalStackLimit() const { return normalStackLimit_; }
    int32_t stackOverflowCount() const { return stackOverflowCount_; }
    // While overflows are pending every stack check lands here: once the stack is back above the
    // normal limit they start counting afresh; deeper code may go on only within the headroom of
    // a catchable overflow, else the process ends.
    void checkStackHeadroom() override;
    bool scriptTerminated() const { return scriptTerminated_; }
    // Whether the value is the error a stack overflow throws.
    bool isStackOverflowError(vm::Atom value);

    vm::Toplevel* newToplevel(vm::BlockEnv* blockEnv) override;
    void loadBuiltinBlock() override;

    // Nested dispatches of one event dispatcher: 256 in the root player, 175 in others.
    uint16_t eventRecursionLimit = 175;

    // Brackets every entry into script on the player's behalf: the timeout clock runs inside.
    class ScriptEntry {
    public:
        explicit ScriptEntry(PlayerQvmCore* core);
        ~ScriptEntry();
        ScriptEntry(const ScriptEntry&) = delete;
        ScriptEntry& operator=(const ScriptEntry&) = delete;

    private:
        PlayerQvmCore* core_;
    };

private:
    // Runs work in a protected region; an exception is reported as uncaught for the toplevel.
    template <class Work>
    void protectedCall(PlayerToplevel* toplevel, Work&& work);
    void runQueue(std::vector<display::SObject*>& queue, bool frameScripts, std::vector<display::SObject*>& newRoots);
    void constructOne(display::SObject* node, std::vector<display::SObject*>& newRoots);
    PlayerToplevel* toplevelOf(display::SObject* node);
    FrameListeners* listenersOf(display::DisplayList* list, bool create);
    void deliver(vm::WeakRefList<vm::VMObject>& listeners, vm::String* type, bool onlyCurrentLabels);
    bool allCompleteAllowed();
    PlayerToplevel* firstToplevel() const;
    [[noreturn]] void throwScriptTimeout(int32_t errorId, bool uncatchable);
    void restoreNormalStackLimit();
    // StackOverflowError for 1023, InvalidSWFError for 2136, ScriptTimeoutError for the timeouts;
    // Error where the player API block has no such class.
    vm::ClassClosure* engineErrorClass(vm::Toplevel* toplevel, int32_t errorId);
    // The engine's error of the id, its message the player's text, not yet thrown.
    vm::Exception* newScriptError(vm::Toplevel* toplevel, int32_t errorId, bool uncatchable);
    static constexpr int32_t kStackOverflowErrorId = 1023;
    static constexpr int32_t kInvalidContentErrorId = 2136;
    bool isScriptTimeoutError(PlayerToplevel* toplevel, vm::Atom value);
    static void requestTimeoutInterrupt(void* core);

    CorePlayer& player_;
    ScriptApiServices& api_;
    bool debuggerEnabled_;
    display::ScriptPlayer* blockMovie_ = nullptr;
    std::unique_ptr<diag::Sampler> vmSampler_;
    std::unique_ptr<diag::MemoryTelemetrySampler> telemetrySampler_;
    bool scriptTerminated_ = false;
    bool verifyErrorSeen_ = false;
    bool throttled_ = true;
    bool inRenderEvent_ = false;
    int32_t uncaughtErrorDepth_ = 0;
    uintptr_t normalStackLimit_ = 0;
    int32_t stackOverflowCount_ = 0;
    int32_t inStackOverflowHandler_ = 0;
    int32_t uncaughtErrorListeners_ = 0;
    int32_t scriptTimeLimitMs_ = 15000;
    vm::VMObject* stage_ = nullptr;
    vm::VMObject* currentStage_ = nullptr;
    vm::VMObject* applicationObject_ = nullptr;
    const PlayerApiBlock* playerApiBlock_ = nullptr;
    vm::Domain* playerApiDomain_ = nullptr;
    vm::PoolObject* playerApiPool_ = nullptr;
    vm::RCList<vm::String> constantStrings_;
    // Toplevels by security domain: keys and toplevels at the same index.
    vm::GCList<PlayerToplevel> toplevels_;
    // Movies' own code contexts; an entry whose movie has gone is dropped at the next look-up.
    vm::GCList<PlayerCodeContext> movieContexts_;
    std::vector<const void*> toplevelKeys_;
    vm::GCList<PendingScriptInit> pendingInits_;
    vm::GCList<FrameListeners> frameListeners_;
    std::vector<display::DisplayList*> frameListenerKeys_;
    vm::WeakRefList<vm::VMObject> throttleListeners_;
    vm::WeakRefList<vm::VMObject> activateListeners_;
    vm::WeakRefList<vm::VMObject> deactivateListeners_;
    vm::WeakRefList<vm::VMObject> allCompleteListeners_;
    vm::WeakRefList<vm::VMObject> netMonitors_;
    vm::WeakRefList<vm::VMObject> netStreams_;
    std::vector<display::SObject*> constructQueue_;
    std::vector<display::SObject*> frameScriptQueue_;
    ScriptTimeout timeout_;
    std::unique_ptr<DisplayObjectKeeper> displayObjects_;
};

} // namespace player
