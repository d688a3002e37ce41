#include "player/core/script/PlayerQvmCore.h"

#include "player/ConfigSettings.h"
#include "player/core/ASyncManager.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/DebuggerSession.h"
#include "player/core/LegacyClipQueries.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/script/DisplayObjectKeeper.h"
#include "player/core/script/PermissionHost.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerConstantStrings.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerErrorTexts.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"

#include "diagnostics/sampler/Sampler.h"
#include "diagnostics/sampler/TelemetrySampler.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/SoundServices.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/PoolObject.h"
#include "vm/builtin/BuiltinLoader.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCFinalizedObject.h"
#include "gc/RCObject.h"


#include <algorithm>
#include <utility>

namespace player {

// One block's main script, waiting for the frame's symbol-class pass to succeed.
class PendingScriptInit final : public gc::GCFinalizedObject {
public:
    PendingScriptInit(PlayerToplevel* toplevel, vm::ScriptInitEnv* script) : toplevel(toplevel), script(script) {}

    PlayerToplevel* toplevel;
    vm::ScriptInitEnv* script;
};

// The frame listeners of one display list; they do not keep their objects alive.
class FrameListeners final : public gc::GCFinalizedObject {
public:
    explicit FrameListeners(gc::GC* collector)
        : lists {vm::WeakRefList<vm::VMObject>(collector), vm::WeakRefList<vm::VMObject>(collector),
                 vm::WeakRefList<vm::VMObject>(collector), vm::WeakRefList<vm::VMObject>(collector)}
        , renderListeners(collector)
    {
    }

    vm::WeakRefList<vm::VMObject> lists[PlayerQvmCore::kFrameEventCount];
    // "render" listeners with the context that registered each (same index), and the contexts
    // that invalidated the stage since the last "render".
    vm::WeakRefList<vm::VMObject> renderListeners;
    std::vector<SecurityContext*> renderContexts;
    std::vector<SecurityContext*> invalidations;
};

namespace {

std::string utf8Of(vm::String* string)
{
    vm::Utf8Buffer buffer(string);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

// Display-node flags of the construction passes.
constexpr uint32_t kSelected = display::SObject::SelectedForConstruction;
constexpr uint32_t kBoundary = display::SObject::Detached;
constexpr uint32_t kNoNameProperty = display::SObject::NameNotPublished;
constexpr uint32_t kAwaiting = display::SObject::AwaitingConstruction;

// The all-complete switch of the player's switch word: bit 6 of its byte 5.
constexpr uint64_t kAllCompleteSwitch = 1ull << 46;

// Script stops this far above the end of the thread's stack; an overflow lowers the limit by the
// first headroom while its error is built, then leaves the second for handlers.
constexpr uintptr_t kStackReserve = 32 * 1024;
constexpr uintptr_t kOverflowBuildingHeadroom = 8192;
constexpr uintptr_t kOverflowHandlerHeadroom = 5120;
constexpr int32_t kCatchableOverflows = 4;

// Render broadcasts follow resizes from this root content version on.
constexpr int32_t kResizeRendersFromVersion = 12;

// Holds the stage being served for a broadcast and restores the one before.
class CurrentStageScope {
public:
    CurrentStageScope(vm::VMObject*& current, vm::VMObject* stage) : current_(current), saved_(current) { current = stage; }
    ~CurrentStageScope() { current_ = saved_; }
    CurrentStageScope(const CurrentStageScope&) = delete;
    CurrentStageScope& operator=(const CurrentStageScope&) = delete;

private:
    vm::VMObject*& current_;
    vm::VMObject* saved_;
};

// Character kinds a symbol class may be linked to: 0-7, 9, 10, 12 and 13.
constexpr uint32_t kLinkableKinds = 14079;

// The watchdog looks this often; a stuck script ends within one look after its deadline.
constexpr uint32_t kWatchdogPollMicros = 100000;

// A broadcast list holds each dispatcher once.
void addListenerOnce(vm::WeakRefList<vm::VMObject>& listeners, vm::VMObject* listener)
{
    if (listeners.indexOf(listener) < 0)
        listeners.add(listener);
}

void removeListener(vm::WeakRefList<vm::VMObject>& listeners, vm::VMObject* listener)
{
    const int32_t at = listeners.indexOf(listener);
    if (at >= 0)
        listeners.removeAt(uint32_t(at));
}

bool isLinkableKind(int32_t kind)
{
    return kind >= 0 && kind <= 13 && ((kLinkableKinds >> kind) & 1);
}

// Nodes are selected by their construction top: the nearest boundary ancestor, else the top.
display::SObject* constructionTopOf(display::SObject* node)
{
    display::SObject* top = node;
    while (!(top->flags & kBoundary) && top->parent)
        top = top->parent;
    return top;
}

void collectSelected(display::SObject* top, std::vector<display::SObject*>& out)
{
    for (display::SObject* node = top; node; node = node->nextInSubtree(top)) {
        if (node->flags & kSelected) {
            node->flags &= ~kSelected;
            out.push_back(node);
        }
    }
}

} // namespace

PlayerQvmCore::PlayerQvmCore(CorePlayer& player, ScriptApiServices& api, bool debuggerEnabled, bool rootPlayer)
    : vm::VMCore(player.collector(), 0)
    , player_(player)
    , api_(api)
    , debuggerEnabled_(debuggerEnabled)
    , constantStrings_(player.collector(), kPlayerConstantStringCount)
    , toplevels_(player.collector(), 2)
    , movieContexts_(player.collector(), 2)
    , pendingInits_(player.collector())
    , frameListeners_(player.collector(), 1)
    , throttleListeners_(player.collector())
    , activateListeners_(player.collector())
    , deactivateListeners_(player.collector())
    , allCompleteListeners_(player.collector(), 128)
    , netMonitors_(player.collector(), 128)
    , netStreams_(player.collector())
    , timeout_(&PlayerQvmCore::requestTimeoutInterrupt, this)
    , displayObjects_(std::make_unique<DisplayObjectKeeper>(player.collector(), player.movieContent().tree()))
{
    if (rootPlayer)
        eventRecursionLimit = 256;
    for (int32_t i = 0; i < kPlayerConstantStringCount; ++i)
        constantStrings_.add(internConstantString(playerConstantText(i)));
    initialize(0);
    if (const uintptr_t bottom = player.platformObject().stackBottom())
        setStackBase(bottom);
    if (rootPlayer)
        timeout_.startWatchdog(kWatchdogPollMicros);
    if (CTGlobals* globals = player.globals(); globals && globals->debuggerMode)
        sampler = createSampler();
}

namespace {

constexpr const char* kSamplerLabels[] = {
    "[swf]", "[update-screen]", "[render]", "[pre-render]", "[qvm1]", "[abc-decode]", "[parse-query-string]",
    "[mouseEvent]", "[enter-frame]", "[tincan]", "[io]", "[focusEvent]", "[keyboardEvent]", "[textEvent]",
    "[openEvent]", "[progressEvent]", "[stageEvent]", "[fullScreenEvent]", "[fullScreenInteractiveAcceptedEvent]",
    "[enterFrameEvent]", "[activateEvent]", "[all-complete]", "[builtins]", "[playerglobal.abc]",
    "[execute-queued]", "[connectEvent]", "[io]",
};

} // namespace

gc::SamplerHooks* PlayerQvmCore::createSampler()
{
    vmSampler_ = std::make_unique<diag::Sampler>(this);
    for (const char* label : kSamplerLabels)
        vmSampler_->registerLabel(label);
    const ConfigSettings* config = player_.globals() ? player_.globals()->config : nullptr;
    vmSampler_->setSamplingAllowed(!config || config->qs3Sampling);
    if (config && config->qs3AutoStartSampling)
        vmSampler_->startSampling();
    return vmSampler_.get();
}

diag::MemoryTelemetrySampler* PlayerQvmCore::telemetrySampler()
{
    // It takes no stack samples of its own, so the core's sample request stays the VM sampler's.
    if (!telemetrySampler_)
        telemetrySampler_ = std::make_unique<diag::MemoryTelemetrySampler>(this);
    return telemetrySampler_.get();
}

PlayerQvmCore::~PlayerQvmCore()
{
    // Their capture threads stop and their script objects go while this core still exists.
    player_.microphones.reset();
    sampler = nullptr;
    vmSampler_.reset();
    telemetrySampler_.reset();
    // The player's callback registry outlives the core; the records of script code hold closures.
    player_.movieContent().legacyRuntime().forgetScriptVmCallbacks();
    api_.forgetNode(nullptr);
    timeout_.stopWatchdog();
    setPlayerApiBlock(nullptr);
    gc::RCObject::clearSlot(&applicationObject_);
}

void PlayerQvmCore::setPlayerApiBlock(const PlayerApiBlock* block)
{
    // The block's queries answer behind the player's own, which first-generation clips answer first.
    playerApiBlock_ = block;
    player_.movieContent().clipQueries().setNext(block ? block->scriptQueries : nullptr);
}

void PlayerQvmCore::setApplicationObject(vm::VMObject* application)
{
    gc::GC::writeBarrierRCNoContainer(&applicationObject_, application);
}

vm::String* PlayerQvmCore::constantString(int32_t index) const
{
    return constantStrings_.get(uint32_t(index));
}

void PlayerQvmCore::loadBuiltinBlock()
{
    vm::loadBuiltinBlock(this);
}

vm::Toplevel* PlayerQvmCore::newToplevel(vm::BlockEnv* blockEnv)
{
    return PlayerToplevel::create(this, blockEnv);
}

// --- switches ---

uint64_t PlayerQvmCore::playerSwitchMask(int32_t version)
{
    struct Step {
        int32_t fromVersion;
        uint64_t mask;
    };
    // Each mask holds the earlier ones: the newest step that applies decides.
    static constexpr Step kSteps[] = {
        {17, 0x1fffffffffffull}, {13, 0xfffffffffffull}, {11, 0x7ffffffffffull}, {10, 0x3ffffffffffull},
        {9, 0xffffffffffull},    {8, 0x7fffffffffull},   {7, 0x1fffffffffull},   {6, 0x1ffffffffull},
        {5, 0x7ffffffull},       {4, 0x7ffffull},        {3, 0x7full},           {2, 0x3full},
    };
    for (const Step& step : kSteps)
        if (version >= step.fromVersion)
            return step.mask;
    return 0;
}

vm::CompatibilityFlags* PlayerQvmCore::newCompatibilityFlags(int32_t version)
{
    vm::CompatibilityFlags* flags = vm::VMCore::newCompatibilityFlags(version);
    flags->embedderSwitches |= playerSwitchMask(version);
    return flags;
}

int32_t PlayerQvmCore::defaultApiVersion()
{
    return player_.apiVersion;
}

int32_t PlayerQvmCore::movieApiVersion(display::ScriptPlayer* movie) const
{
    if (!movie)
        return player_.apiVersion;
    return std::min(player_.apiVersion, CorePlayer::apiLevelOfContentVersion(movie->swfVersion()));
}

// --- toplevels ---

PlayerToplevel* PlayerQvmCore::getToplevel(display::ScriptPlayer* movie)
{
    const void* key = api_.securityDomainOf(movie);
    const auto known = std::find(toplevelKeys_.begin(), toplevelKeys_.end(), key);
    if (known != toplevelKeys_.end())
        return toplevels_.get(uint32_t(known - toplevelKeys_.begin()));

    auto* toplevel = static_cast<PlayerToplevel*>(createToplevel(nullptr));
    PlayerCodeContext* context = newCodeContext(movie);
    toplevel->setCodeContext(context);
    if (movie)
        movieContexts_.add(context);
    vm::Domain* movieBase = builtinDomain;
    vm::DomainEnv* parent = toplevel->builtinBlockEnv()->domainEnv();
    if (vm::PoolObject* pool = playerApiPool()) {
        vm::DomainEnv* apiEnv = vm::DomainEnv::create(this, playerApiDomain_, parent);
        apiEnv->setToplevel(toplevel);
        vm::BlockEnv* blockEnv = vm::BlockEnv::create(pool, context, apiEnv);
        prepareScripts(toplevel, blockEnv);
        toplevel->setPlayerApiBlockEnv(blockEnv);
        movieBase = playerApiDomain_;
        parent = apiEnv;
    }
    vm::Domain* domain = vm::Domain::create(this, movieBase);
    vm::DomainEnv* env = vm::DomainEnv::create(this, domain, parent);
    env->setToplevel(toplevel);
    toplevel->setMovieDomainEnv(env);
    toplevels_.add(toplevel);
    toplevelKeys_.push_back(key);
    if (!stage_)
        protectedCall(toplevel, [&] { stage_ = api_.constructStage(toplevel, movie); });
    return toplevel;
}

PlayerCodeContext* PlayerQvmCore::newCodeContext(display::ScriptPlayer* movie)
{
    return PlayerCodeContext::create(collector(), newCompatibilityFlags(movie ? movie->swfVersion() : 0),
                                     movieApiVersion(movie), movie);
}

PlayerCodeContext* PlayerQvmCore::codeContextOf(display::ScriptPlayer* movie)
{
    PlayerToplevel* toplevel = getToplevel(movie);
    if (!movie)
        return toplevel->codeContext();
    for (uint32_t i = movieContexts_.length(); i-- > 0;) {
        PlayerCodeContext* context = movieContexts_.get(i);
        if (context->movie() == movie)
            return context;
        if (!context->movie())
            movieContexts_.removeAt(i);
    }
    PlayerCodeContext* context = newCodeContext(movie);
    movieContexts_.add(context);
    return context;
}

vm::PoolObject* PlayerQvmCore::playerApiPool()
{
    if (playerApiPool_ || !playerApiBlock_)
        return playerApiPool_;
    const PlayerApiBlock& block = *playerApiBlock_;
    vm::BlockNatives natives(this, block.versionedUris, block.descriptor, block.methodCount, block.classCount);
    natives.fillClasses(block.nativeClasses);
    natives.fillMethods(block.nativeMethods);
    playerApiDomain_ = vm::Domain::create(this, builtinDomain);
    playerApiPool_ = natives.parse(playerApiDomain_);
    return playerApiPool_;
}

// --- blocks and symbol classes ---

void PlayerQvmCore::handleAbcBlock(const uint8_t* block, int32_t length, display::ScriptPlayer* movie, bool queueInit)
{
    // Only compiled-block stubs (empty, or led by a zero word) are loaded: plain byte code has no
    // compiled bodies in this program.
    const bool compiledStub = length == 0 || (length >= 4 && block[0] == 0 && block[1] == 0 && block[2] == 0 && block[3] == 0);
    if (!compiledStub) {
        if (debuggerEnabled_)
            api_.showUncompiledScriptAlert();
        return;
    }
    if (length == 0)
        return;
    PlayerToplevel* toplevel = getToplevel(movie);
    PlayerCodeContext* context = codeContextOf(movie);
    if (api_.isRootMovie(movie))
        mainMovieAboveVersion9 = movie->swfVersion() > 9;
    // A block's initialiser may load another movie's block: each load keeps its own movie.
    struct Restore {
        display::ScriptPlayer*& slot;
        display::ScriptPlayer* outer;
        ~Restore() { slot = outer; }
    } restore {blockMovie_, std::exchange(blockMovie_, movie)};
    protectedCall(toplevel, [&] {
        vm::ScriptInitEnv* script = handleActionBlock(block, uint32_t(length), toplevel, toplevel->movieDomainEnv(),
                                                      context, context->apiVersion());
        if (queueInit && script)
            pendingInits_.add(new (collector()) PendingScriptInit(toplevel, script));
    });
}

void PlayerQvmCore::runPendingScriptInits()
{
    const uint32_t count = pendingInits_.length();
    std::vector<PendingScriptInit*> pending;
    pending.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        pending.push_back(pendingInits_.get(i));
    // Detached first: initialisers that load blocks queue for the next run.
    vm::GCList<PendingScriptInit> keepAlive(collector(), count);
    for (PendingScriptInit* init : pending)
        keepAlive.add(init);
    pendingInits_.clear();
    for (PendingScriptInit* init : pending) {
        if (init->script->hasRun())
            continue;
        protectedCall(init->toplevel, [&] { init->script->ensureRun(); });
    }
}

bool PlayerQvmCore::bindSymbolClass(display::ScriptPlayer* movie, display::SCharacter* character,
                                    const std::string& className)
{
    PlayerToplevel* toplevel = getToplevel(movie);
    bool bound = false;
    protectedCall(toplevel, [&] {
        if (character && !isLinkableKind(character->kind)) {
            player_.fatalError = true;
            throwInvalidContent(toplevel, movie->resolvedUrl());
        }
        bound = api_.bindClass(toplevel, movie, character, className);
    });
    return bound;
}

display::SCharacter* PlayerQvmCore::resolveClassSymbol(display::ScriptPlayer* movie, const std::string& className)
{
    return api_.resolveClassSymbol(movie, className);
}

void PlayerQvmCore::decodePlacementMetadata(display::ScriptPlayer* movie, display::PlacementRecord& placement,
                                            const uint8_t* bytes, int32_t length)
{
    PlayerToplevel* toplevel = getToplevel(movie);
    protectedCall(toplevel, [&] { api_.decodePlacementMetadata(toplevel, placement, bytes, length); });
}

display::SCharacter* PlayerQvmCore::findScriptFont(const std::string& key, bool font4Table)
{
    return api_.findScriptFont(key, font4Table);
}

// --- construction queues ---

void PlayerQvmCore::enqueueConstruct(display::SObject* node)
{
    constructQueue_.push_back(node);
    node->flags |= kAwaiting;
}

void PlayerQvmCore::enqueueFrameScript(display::SObject* node)
{
    frameScriptQueue_.push_back(node);
}

bool PlayerQvmCore::hasScriptObject(display::SObject* node)
{
    return node->scriptObject() != nullptr;
}

bool PlayerQvmCore::hasFrameScripts(display::SObject* node)
{
    return api_.hasFrameScript(node);
}

PlayerToplevel* PlayerQvmCore::toplevelOf(display::SObject* node)
{
    display::ScriptPlayer* movie = api_.movieOf(node);
    return movie ? getToplevel(movie) : nullptr;
}

display::ScriptDisplayObject* PlayerQvmCore::constructScriptObject(display::SObject* node)
{
    if (!node->character)
        return nullptr;
    PlayerToplevel* toplevel = toplevelOf(node);
    if (!toplevel)
        return nullptr;
    display::ScriptDisplayObject* object = nullptr;
    protectedCall(toplevel, [&] { object = api_.constructDisplayObject(toplevel, node); });
    if (object)
        node->setScriptObject(object);
    return object;
}

void PlayerQvmCore::forgetNode(display::SObject* node)
{
    std::replace(constructQueue_.begin(), constructQueue_.end(), node, static_cast<display::SObject*>(nullptr));
    std::replace(frameScriptQueue_.begin(), frameScriptQueue_.end(), node, static_cast<display::SObject*>(nullptr));
    api_.forgetNode(node);
}

void PlayerQvmCore::forgetMovie(display::ScriptPlayer* movie)
{
    player_.intervals.killMovieTimers(movie);
    auto ofMovie = [&](vm::VMObject* listener) { return listener && api_.movieOfDispatcher(listener) == movie; };
    auto forget = [&](vm::WeakRefList<vm::VMObject>& listeners) {
        for (uint32_t i = listeners.length(); i-- > 0;)
            if (ofMovie(listeners.get(i)))
                listeners.removeAt(i);
    };
    for (uint32_t index = 0; index < frameListeners_.length(); ++index) {
        FrameListeners* listeners = frameListeners_.get(index);
        for (vm::WeakRefList<vm::VMObject>& list : listeners->lists)
            forget(list);
        for (uint32_t i = listeners->renderListeners.length(); i-- > 0;) {
            if (!ofMovie(listeners->renderListeners.get(i)))
                continue;
            listeners->renderListeners.removeAt(i);
            listeners->renderContexts.erase(listeners->renderContexts.begin() + i);
        }
    }
    forget(throttleListeners_);
    forget(activateListeners_);
    forget(deactivateListeners_);
    if (display::SoundServices* sound = player_.movieContent().sound())
        sound->movieUnloaded(movie);
    if (DebuggerSession* session = player_.debuggerSession())
        session->movieUnloaded(movie);
    for (uint32_t index = 0; index < toplevels_.length(); ++index)
        toplevels_.get(index)->removeMovie(movie);
    player_.asyncManager().cancelMovieTargets(movie, true);
}

void PlayerQvmCore::constructOne(display::SObject* node, std::vector<display::SObject*>& newRoots)
{
    if (player_.fatalError || node->scriptObject())
        return;
    if (!constructScriptObject(node))
        return;
    if (api_.isMovieRoot(node))
        newRoots.push_back(node);
    display::SObject* parent = node->parent;
    if (!(node->flags & kNoNameProperty) && node->hasName && parent && parent->scriptObject())
        protectedCall(toplevelOf(node), [&] { api_.publishInstanceName(parent, node); });
}

void PlayerQvmCore::runQueue(std::vector<display::SObject*>& queue, bool frameScripts,
                             std::vector<display::SObject*>& newRoots)
{
    if (queue.empty())
        return;
    // Selection: each queued node is marked, and the passes run by construction top in tree
    // order, so parents are built before their children whatever the queue order was.
    std::vector<display::SObject*> tops;
    for (display::SObject* node : queue) {
        if (!node || (frameScripts && !api_.hasFrameScript(node)))
            continue;
        node->flags |= kSelected;
        display::SObject* top = constructionTopOf(node);
        if (std::find(tops.begin(), tops.end(), top) == tops.end())
            tops.push_back(top);
    }
    queue.clear();
    for (display::SObject* top : tops)
        collectSelected(top, queue);

    // Indexes, not iterators: the work may queue more nodes.
    for (size_t i = 0; i < queue.size(); ++i) {
        display::SObject* node = queue[i];
        queue[i] = nullptr;
        if (!node)
            continue;
        if (!frameScripts) {
            constructOne(node, newRoots);
            node->flags &= ~kAwaiting;
            continue;
        }
        protectedCall(toplevelOf(node), [&] { api_.runFrameScript(node); });
        // What the script placed is built right after it.
        for (size_t j = 0; j < constructQueue_.size(); ++j) {
            display::SObject* placed = constructQueue_[j];
            constructQueue_[j] = nullptr;
            if (placed) {
                constructOne(placed, newRoots);
                placed->flags &= ~kAwaiting;
            }
        }
        constructQueue_.clear();
    }
    queue.clear();
}

void PlayerQvmCore::executeQueued(const std::vector<display::DisplayList*>& displayLists)
{
    if (verifyErrorSeen_)
        return;
    std::vector<display::SObject*> newRoots;
    runQueue(constructQueue_, false, newRoots);
    for (display::DisplayList* list : displayLists) {
        dispatchFrameEvent(list, kFrameConstructed);
        dispatchFrameEvent(list, kFrameLabel);
    }
    runQueue(frameScriptQueue_, true, newRoots);
    for (display::DisplayList* list : displayLists)
        dispatchFrameEvent(list, kExitFrame);
    for (display::SObject* root : newRoots)
        protectedCall(toplevelOf(root), [&] { api_.completeMovieRoot(root); });
}

// --- broadcasts ---

FrameListeners* PlayerQvmCore::listenersOf(display::DisplayList* list, bool create)
{
    const auto known = std::find(frameListenerKeys_.begin(), frameListenerKeys_.end(), list);
    if (known != frameListenerKeys_.end())
        return frameListeners_.get(uint32_t(known - frameListenerKeys_.begin()));
    if (!create)
        return nullptr;
    auto* listeners = new (collector()) FrameListeners(collector());
    frameListeners_.add(listeners);
    frameListenerKeys_.push_back(list);
    return listeners;
}

void PlayerQvmCore::addFrameListener(display::DisplayList* list, FrameEvent event, vm::VMObject* listener)
{
    addListenerOnce(listenersOf(list, true)->lists[event], listener);
}

void PlayerQvmCore::removeFrameListener(display::DisplayList* list, FrameEvent event, vm::VMObject* listener)
{
    if (FrameListeners* listeners = listenersOf(list, false))
        removeListener(listeners->lists[event], listener);
}

void PlayerQvmCore::deliver(vm::WeakRefList<vm::VMObject>& listeners, vm::String* type, bool onlyCurrentLabels)
{
    // A snapshot: listeners added or removed by a listener change the next broadcast, not this one.
    ScriptEntry entry(this);
    vm::GCList<vm::VMObject> snapshot(collector(), listeners.length());
    for (uint32_t i = 0; i < listeners.length(); ++i)
        if (vm::VMObject* listener = listeners.get(i); listener && (!onlyCurrentLabels || api_.isCurrentFrameLabel(listener)))
            snapshot.add(listener);
    for (uint32_t i = 0; i < snapshot.length(); ++i) {
        vm::VMObject* listener = snapshot.get(i);
        protectedCall(firstToplevel(), [&] { api_.dispatchEvent(listener, type); });
    }
}

void PlayerQvmCore::dispatchFrameEvent(display::DisplayList* list, FrameEvent event)
{
    static constexpr int32_t kNames[kFrameEventCount] = {kStrEnterFrame, kStrFrameConstructed, kStrFrameLabel,
                                                         kStrExitFrame};
    if (FrameListeners* listeners = listenersOf(list, false))
        deliver(listeners->lists[event], constantString(kNames[event]), event == kFrameLabel);
}

void PlayerQvmCore::addThrottleListener(vm::VMObject* listener)
{
    addListenerOnce(throttleListeners_, listener);
}

void PlayerQvmCore::removeThrottleListener(vm::VMObject* listener)
{
    removeListener(throttleListeners_, listener);
}

void PlayerQvmCore::addActivationListener(bool activate, vm::VMObject* listener)
{
    addListenerOnce(activate ? activateListeners_ : deactivateListeners_, listener);
}

void PlayerQvmCore::removeActivationListener(bool activate, vm::VMObject* listener)
{
    removeListener(activate ? activateListeners_ : deactivateListeners_, listener);
}

void PlayerQvmCore::addNetMonitor(vm::VMObject* monitor)
{
    netMonitors_.compact();
    netMonitors_.add(monitor);
}

std::optional<std::string> PlayerQvmCore::permissionRefusal(const std::string& permission, SecurityContext* context) const
{
    return permissionHost ? permissionHost->checkPermission(permission, context) : std::optional<std::string>(permission);
}

void PlayerQvmCore::checkPermission(vm::Toplevel* toplevel, const std::string& permission, SecurityContext* context)
{
    const std::optional<std::string> refusal = permissionRefusal(permission, context);
    if (!refusal)
        return;
    vm::ClassClosure* type = toplevel->getClass(vm::kClassSecurityError);
    vm::Atom argv[2] = {type->toAtom(), newStringUTF8(reinterpret_cast<const uint8_t*>(refusal->data()), int32_t(refusal->size()))->toAtom()};
    throwAtom(type->construct(1, argv));
}

void PlayerQvmCore::addNetStream(vm::VMObject* stream)
{
    netStreams_.compact();
    netStreams_.add(stream);
}

void PlayerQvmCore::dispatchActivate(bool active)
{
    deliver(active ? activateListeners_ : deactivateListeners_, constantString(active ? kStrActivate : kStrDeactivate), false);
}

void PlayerQvmCore::dispatchThrottleEvent(int32_t stateIndex, double frameRate)
{
    const bool resume = stateIndex == kStrResume;
    // A "resume" after a "resume" says nothing new.
    if (resume && !throttled_)
        return;
    if (!resume)
        throttled_ = true;
    vm::GCList<vm::VMObject> snapshot(collector(), throttleListeners_.length());
    for (uint32_t i = 0; i < throttleListeners_.length(); ++i)
        if (vm::VMObject* listener = throttleListeners_.get(i))
            snapshot.add(listener);
    vm::String* state = constantString(stateIndex);
    for (uint32_t i = 0; i < snapshot.length(); ++i) {
        vm::VMObject* listener = snapshot.get(i);
        protectedCall(firstToplevel(), [&] { api_.dispatchThrottleEvent(listener, state, frameRate); });
    }
    if (resume)
        throttled_ = false;
}

PlayerToplevel* PlayerQvmCore::firstToplevel() const
{
    return toplevels_.isEmpty() ? nullptr : toplevels_.get(0);
}

void PlayerQvmCore::dispatchStageEvent(vm::VMObject* stage, int32_t nameIndex)
{
    if (!stage)
        return;
    CurrentStageScope serving(currentStage_, stage);
    ScriptEntry entry(this);
    protectedCall(firstToplevel(), [&] { api_.dispatchEvent(stage, constantString(nameIndex)); });
}

void PlayerQvmCore::dispatchResize(vm::VMObject* stage, display::DisplayList* list)
{
    dispatchStageEvent(stage, kStrResize);
    if (player_.swfVersion() >= kResizeRendersFromVersion)
        dispatchRenderEvent(list);
}

void PlayerQvmCore::dispatchFullScreenEvent(vm::VMObject* stage, bool fullScreen, bool interactive)
{
    if (!stage)
        return;
    CurrentStageScope serving(currentStage_, stage);
    ScriptEntry entry(this);
    protectedCall(firstToplevel(), [&] { api_.dispatchFullScreenEvent(stage, fullScreen, interactive); });
}

bool PlayerQvmCore::dispatchStageOrientationEvent(vm::VMObject* stage, const char* type, bool cancelable, const char* before,
                                                  const char* after)
{
    if (!stage)
        return false;
    CurrentStageScope serving(currentStage_, stage);
    ScriptEntry entry(this);
    bool cancelled = false;
    protectedCall(firstToplevel(), [&] {
        cancelled = api_.dispatchStageOrientationEvent(stage, internStringLatin1(type), cancelable,
                                                       before ? internStringLatin1(before) : nullptr,
                                                       after ? internStringLatin1(after) : nullptr);
    });
    return cancelled;
}

void PlayerQvmCore::dispatchActivateTo(vm::VMObject* target, bool activate)
{
    if (!target)
        return;
    ScriptEntry entry(this);
    protectedCall(firstToplevel(), [&] { api_.dispatchEvent(target, constantString(activate ? kStrActivate : kStrDeactivate)); });
}

void PlayerQvmCore::addRenderListener(display::DisplayList* list, vm::VMObject* listener, SecurityContext* context)
{
    FrameListeners* listeners = listenersOf(list, true);
    if (listeners->renderListeners.indexOf(listener) >= 0)
        return;
    listeners->renderListeners.add(listener);
    listeners->renderContexts.push_back(context);
}

void PlayerQvmCore::removeRenderListener(display::DisplayList* list, vm::VMObject* listener)
{
    FrameListeners* listeners = listenersOf(list, false);
    const int32_t at = listeners ? listeners->renderListeners.indexOf(listener) : -1;
    if (at < 0)
        return;
    listeners->renderListeners.removeAt(uint32_t(at));
    listeners->renderContexts.erase(listeners->renderContexts.begin() + at);
}

void PlayerQvmCore::invalidateStage(display::DisplayList* list, SecurityContext* context)
{
    std::vector<SecurityContext*>& invalidations = listenersOf(list, true)->invalidations;
    if (std::find(invalidations.begin(), invalidations.end(), context) == invalidations.end())
        invalidations.push_back(context);
}

void PlayerQvmCore::dispatchRenderEvent(display::DisplayList* list)
{
    FrameListeners* listeners = listenersOf(list, false);
    if (inRenderEvent_ || !listeners)
        return;
    inRenderEvent_ = true;
    auto mayAccess = [this](SecurityContext* from, SecurityContext* to) {
        return systemServices ? systemServices->canAccess(from, to) : from == to;
    };
    // Taken before any listener runs: what a listener registers or invalidates counts next time.
    const std::vector<SecurityContext*> invalidations = std::move(listeners->invalidations);
    listeners->invalidations.clear();
    vm::GCList<vm::VMObject> snapshot(collector(), listeners->renderListeners.length());
    for (uint32_t i = 0; i < listeners->renderListeners.length(); ++i) {
        vm::VMObject* listener = listeners->renderListeners.get(i);
        if (!listener || !api_.isOnStage(listener))
            continue;
        SecurityContext* registered = listeners->renderContexts[i];
        const bool trusted = std::any_of(invalidations.begin(), invalidations.end(), [&](SecurityContext* invalidator) {
            return mayAccess(registered, invalidator) && mayAccess(invalidator, registered);
        });
        if (trusted)
            snapshot.add(listener);
    }
    ScriptEntry entry(this);
    vm::String* type = constantString(kStrRender);
    for (uint32_t i = 0; i < snapshot.length(); ++i) {
        vm::VMObject* listener = snapshot.get(i);
        protectedCall(firstToplevel(), [&] { api_.dispatchEvent(listener, type); });
    }
    inRenderEvent_ = false;
}

bool PlayerQvmCore::allCompleteAllowed()
{
    if (debugger)
        return true;
    vm::CompatibilityFlags* switches = currentCompatibility();
    return switches && (switches->embedderSwitches & kAllCompleteSwitch);
}

void PlayerQvmCore::addAllCompleteListener(vm::VMObject* listener)
{
    if (allCompleteAllowed())
        allCompleteListeners_.add(listener);
}

void PlayerQvmCore::dispatchAllComplete(vm::VMObject* target)
{
    if (!allCompleteAllowed())
        return;
    allCompleteListeners_.compact();
    vm::GCList<vm::VMObject> snapshot(collector(), allCompleteListeners_.length());
    for (uint32_t i = 0; i < allCompleteListeners_.length(); ++i)
        if (vm::VMObject* listener = allCompleteListeners_.get(i))
            snapshot.add(listener);
    ScriptEntry entry(this);
    for (uint32_t i = 0; i < snapshot.length(); ++i) {
        vm::VMObject* listener = snapshot.get(i);
        protectedCall(firstToplevel(), [&] { api_.dispatchAllComplete(listener, target); });
    }
}

// --- errors ---

int32_t PlayerQvmCore::messageLanguage()
{
    if (messageLanguage_ < 0) {
        messageLanguage_ = 0;
        if (const char* code = playerErrorLanguageCode(0); code && std::string(code) == "en")
            messageLanguage_ = 0;
    }
    return messageLanguage_;
}

vm::String* PlayerQvmCore::errorMessage(int32_t errorId)
{
    if (debugger) {
        if (const char* text = playerErrorText(errorId, messageLanguage())) {
            vm::TextWriter writer(this);
            writer.writeCString("Error #").writeString(internInt(errorId)).writeCString(": ").writeCString(text);
            return writer.toString();
        }
    }
    return vm::VMCore::errorMessage(errorId);
}

vm::String* PlayerQvmCore::formatPlayerError(int32_t errorId, vm::String* const* arguments, int32_t count)
{
    vm::String* message = errorMessage(errorId);
    if (!message)
        return emptyString();
    if (!debugger)
        return message;
    std::string texts[8];
    const std::string* given[8] = {};
    for (int32_t i = 0; i < std::min(count, 8); ++i) {
        if (arguments[i]) {
            texts[i] = utf8Of(arguments[i]);
            given[i] = &texts[i];
        }
    }
    const std::string filled = fillErrorPlaceholders(utf8Of(message), given, std::min(count, 8));
    return newStringUTF8(reinterpret_cast<const uint8_t*>(filled.data()), int32_t(filled.size()));
}

template <class Work>
void PlayerQvmCore::protectedCall(PlayerToplevel* toplevel, Work&& work)
{
    ScriptEntry entry(this);
    // What reaches here is reported as uncaught, so a debugger hears of it when it is thrown.
    vm::TryFrame frame(this);
    frame.catchAction = vm::TryFrame::kReportUncaught;
    try {
        work();
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        reportUncaughtError(currentException, toplevel);
    }
}

void PlayerQvmCore::reportUncaughtError(vm::Exception* exception, PlayerToplevel* toplevel)
{
    if (!exception || uncaughtErrorDepth_ > 0 || exception->isUncatchable())
        return;
    // A killed script is reported once, when it was killed.
    if (scriptTerminated_ && isScriptTimeoutError(toplevel, exception->value))
        return;
    ++uncaughtErrorDepth_;
    vm::TryFrame frame(this);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        bool prevented = false;
        if (toplevel && uncaughtErrorListeners_ > 0)
            prevented = api_.dispatchUncaughtError(toplevel, exception->value);
        if (!prevented) {
            vm::ClassClosure* verifyError = toplevel ? toplevel->classIfCreated(vm::kClassVerifyError) : nullptr;
            if (verifyError && toplevel->atomIsType(exception->value, verifyError->instanceTraits())) {
                verifyErrorSeen_ = true;
                player_.fatalError = true;
            }
            const std::string text = utf8Of(atomToString(exception->value));
            api_.traceLine(text);
        }
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        // Errors while reporting an error are dropped: the report must never fail.
        frame.beginCatch();
    }
    --uncaughtErrorDepth_;
}

// --- script time ---

PlayerQvmCore::ScriptEntry::ScriptEntry(PlayerQvmCore* core) : core_(core)
{
    core_->timeout_.enterScript(core_->scriptTimeLimitMs_);
}

PlayerQvmCore::ScriptEntry::~ScriptEntry()
{
    core_->timeout_.leaveScript();
}

void PlayerQvmCore::setScriptTimeLimit(int32_t ms)
{
    scriptTimeLimitMs_ = std::clamp(ms, 0, 60000);
}

void PlayerQvmCore::requestTimeoutInterrupt(void* core)
{
    static_cast<PlayerQvmCore*>(core)->requestInterrupt(1);
}

vm::ClassClosure* PlayerQvmCore::engineErrorClass(vm::Toplevel* toplevel, int32_t errorId)
{
    if (!toplevel)
        return nullptr;
    if (playerApiBlock_) {
        const PlayerClassIds& ids = playerApiBlock_->classIds;
        const int32_t index = errorId == kStackOverflowErrorId ? ids.stackOverflowError
                              : errorId == kInvalidContentErrorId ? ids.invalidSwfError
                                                                  : ids.scriptTimeoutError;
        if (vm::ClassClosure* own = static_cast<PlayerToplevel*>(toplevel)->playerClass(index))
            return own;
    }
    return toplevel->getClass(vm::kClassError);
}

bool PlayerQvmCore::isStackOverflowError(vm::Atom value)
{
    if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value) || !playerApiBlock_)
        return false;
    auto* toplevel = static_cast<PlayerToplevel*>(static_cast<vm::VMObject*>(vm::atomPointer(value))->toplevel());
    vm::Traits* traits = toplevel ? toplevel->playerClassTraits(playerApiBlock_->classIds.stackOverflowError) : nullptr;
    return traits && toplevel->atomIsType(value, traits);
}

bool PlayerQvmCore::isScriptTimeoutError(PlayerToplevel* toplevel, vm::Atom value)
{
    const int32_t index = playerApiBlock_ ? playerApiBlock_->classIds.scriptTimeoutError : -1;
    vm::Traits* traits = toplevel ? toplevel->playerClassTraits(index) : nullptr;
    return traits && toplevel->atomIsType(value, traits);
}

vm::Exception* PlayerQvmCore::newScriptError(vm::Toplevel* toplevel, int32_t errorId, bool uncatchable)
{
    vm::ClassClosure* errorClass = engineErrorClass(toplevel, errorId);
    vm::Atom value = vm::kUndefinedAtom;
    if (errorClass) {
        vm::Atom argv[3] = {errorClass->toAtom(), errorMessage(errorId)->toAtom(), intToAtom(errorId)};
        value = errorClass->construct(2, argv);
    }
    vm::Exception* exception = vm::Exception::create(this, value);
    if (uncatchable)
        exception->flags |= vm::Exception::kUncatchable;
    return exception;
}

void PlayerQvmCore::throwInvalidContent(vm::Toplevel* toplevel, const std::string& url)
{
    throwErrorOfClass(engineErrorClass(toplevel, kInvalidContentErrorId), kInvalidContentErrorId,
                      newStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size())));
}

void PlayerQvmCore::throwScriptTimeout(int32_t errorId, bool uncatchable)
{
    vm::ClassClosure* errorClass = engineErrorClass(firstToplevel(), errorId);
    if (!uncatchable && errorClass)
        throwErrorOfClass(errorClass, errorId);
    throwException(newScriptError(firstToplevel(), errorId, uncatchable));
}

void PlayerQvmCore::interrupt(vm::Toplevel* toplevel, int32_t reason)
{
    timeout_.disarm();
    if (reason == 2)
        terminateScript(toplevel);
    // A script that caught the first timeout and went on is ended for good.
    if (timeout_.fired())
        throwScriptTimeout(1503, true);
    timeout_.rearmAfterTimeout(scriptTimeLimitMs_);
    throwScriptTimeout(1502, false);
}

void PlayerQvmCore::terminateScript(vm::Toplevel*)
{
    scriptTerminated_ = true;
    throwScriptTimeout(1503, true);
}

void PlayerQvmCore::setStackBase(uintptr_t base)
{
    normalStackLimit_ = base + kStackReserve;
    stackOverflowCount_ = 0;
    restoreNormalStackLimit();
}

void PlayerQvmCore::restoreNormalStackLimit()
{
    setStackLimit(normalStackLimit_);
    checkedStackLimit = normalStackLimit_;
}

void PlayerQvmCore::checkStackHeadroom()
{
    if (stackOverflowCount_ == 0)
        return;
    const uintptr_t position = uintptr_t(__builtin_frame_address(0));
    if (position >= normalStackLimit_) {
        stackOverflowCount_ = 0;
        restoreNormalStackLimit();
        return;
    }
    if (position >= normalStackLimit_ - kOverflowBuildingHeadroom && stackOverflowCount_ < kCatchableOverflows)
        return;
    gc::GCHeap::abortOutOfMemory();
}

void PlayerQvmCore::stackOverflow(vm::Toplevel* toplevel)
{
    if (inStackOverflowHandler_ > 0)
        gc::GCHeap::abortOutOfMemory();
    ++stackOverflowCount_;
    setStackLimit(normalStackLimit_ - kOverflowBuildingHeadroom);
    ++inStackOverflowHandler_;
    const bool uncatchable = stackOverflowCount_ >= kCatchableOverflows;
    vm::Exception* exception = newScriptError(toplevel ? toplevel : firstToplevel(), kStackOverflowErrorId, uncatchable);
    --inStackOverflowHandler_;
    setStackLimit(normalStackLimit_ - kOverflowHandlerHeadroom);
    // Every check now reaches checkStackHeadroom, so the count starts afresh as soon as code runs
    // above the normal limit again.
    checkedStackLimit = UINTPTR_MAX;
    throwException(exception);
}

} // namespace player
