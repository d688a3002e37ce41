#pragma once

// Recording stand-ins for the player core, the script VM, the script side of
// display objects and the loader information object: every call the movie side makes is logged.
// Placement and removal run on the real display tree.

#include "display/DiagnosticsServices.h"
#include "display/DisplayEvents.h"
#include "display/DisplayTree.h"
#include "display/LoaderInfo.h"
#include "display/MemoryAccounting.h"
#include "display/PlacementRecord.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptVmServices.h"
#include "display/SoundServices.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace displaytest {

using namespace display;

// The script side of display objects: events and constructors are logged by object name.
class RecordingEvents : public DisplayEvents {
public:
    std::vector<std::string> log;
    std::set<const SObject*> unloadHandlers;
    std::set<const SObject*> excludedFromIndex;
    std::function<void(SObject*, const char*)> onEvent;
    int scriptState = 1;

    void dispatchEvent(SObject* target, const char* type, bool) override
    {
        log.push_back(std::string(type) + " " + target->name);
        if (onEvent)
            onEvent(target, type);
    }
    void dispatchToSubtree(SObject* root, const char* type) override { log.push_back(std::string(type) + " " + root->name); }
    // Pointer events go to the log as plain ones; what they carry besides goes to pointerDetails.
    std::vector<std::string> pointerDetails;
    void dispatchPointerEvent(SObject* target, const char* type, bool bubbles, const PointerEventDetail& detail) override
    {
        std::string line = std::string(type) + " " + target->name + " related " + (detail.related ? detail.related->name : "none");
        if (detail.clickCount)
            line += " count " + std::to_string(detail.clickCount);
        if (detail.touch)
            line += " touch " + std::to_string(detail.touchPointId) + (detail.primaryTouch ? " primary" : "");
        pointerDetails.push_back(line);
        dispatchEvent(target, type, bubbles);
    }
    bool hasStageListeners(SObject*) override { return false; }
    int scriptObjectState(SObject*) override { return scriptState; }
    bool excludedFromChildIndex(SObject* child) override { return excludedFromIndex.count(child) != 0; }
    void runConstructor(SObject* node) override { log.push_back("construct " + node->name); }
    bool dispatchClipEvent(SObject* node, uint32_t event) override
    {
        log.push_back("clip event " + std::to_string(event) + " " + node->name);
        return event == 4 && unloadHandlers.count(node) != 0;
    }
    void objectDestroyed(SObject* node) override
    {
        destroyed.push_back(node);
        if (onDestroyed)
            onDestroyed(node);
    }
    std::vector<const SObject*> destroyed;
    std::function<void(SObject*)> onDestroyed;
    // Focus events name their related object; cancelFocus answers for the cancelable ones.
    std::function<bool(SObject*, const char*)> cancelFocus;
    std::function<void(SObject*, SObject*)> onLegacyFocus;
    bool dispatchFocusEvent(SObject* target, const char* type, SObject* related, bool cancelable, int32_t) override
    {
        log.push_back(std::string(type) + " " + target->name + " related " + (related ? related->name : "none"));
        return cancelable && cancelFocus && cancelFocus(target, type);
    }
    void legacyFocusChanged(SObject* oldObject, SObject* newObject) override
    {
        log.push_back("legacy focus " + (oldObject ? oldObject->name : "none") + " to " + (newObject ? newObject->name : "none"));
        if (onLegacyFocus)
            onLegacyFocus(oldObject, newObject);
    }
    // The objects that lost the keyboard focus, in order.
    std::vector<std::string> focusLeavers;
    void focusLeft(DisplayList&, SObject* object) override { focusLeavers.push_back(object->name); }
};

class RecordingPlayer : public PlayerServices, public ScriptVmServices, public MemoryAccounting,
                        public DiagnosticsServices {
public:
    std::vector<std::string> log;
    std::vector<PlacementRecord> placements;
    std::vector<ActionRecord> actions;
    std::vector<std::pair<std::string, bool>> blocks;
    std::vector<std::pair<uint16_t, std::string>> symbolClasses;
    std::map<std::string, SCharacter*> classSymbols;
    std::map<std::string, SCharacter*> scriptFonts;
    bool fatal = false;
    int badContent = 0;
    bool hasVm = true;
    bool sound_ = true;
    // The sound mixer's bridge of a test that plays sound; none by default.
    SoundServices* soundServices = nullptr;
    // Where layers keep their renderings; none by default.
    display::BitmapCache* pixels = nullptr;
    int rootNumber = 0;
    ScriptPlayer* root = nullptr;
    // The player's chains through ScriptPlayer::nextLevel.
    ScriptPlayer* levelChain = nullptr;
    ScriptPlayer* loaderChain = nullptr;
    bool primary = true;
    bool shutting = false;
    int32_t contentVersion = 10;
    bool firstShown = false;
    int debugKind = 2;
    int disableQvm1 = 2;
    bool scriptDisabledQvm1 = false;
    int32_t minimumVersion = 9;
    bool localSandboxes = true;
    std::string movieParameters;
    std::vector<std::string> variables;
    std::map<int32_t, ScriptPlayer*> levels;
    std::vector<std::pair<std::string, uint32_t>> urlRequests;
    int64_t externalBytes = 0;
    int64_t peakExternalBytes = 0;
    int64_t clock = 1000;
    double bufferTime = 0.1;
    int32_t parentVersion = -1;

    void record(const std::string& entry) { log.push_back(entry); }
    bool logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    size_t count(const std::string& entry) const { return size_t(std::count(log.begin(), log.end(), entry)); }

    bool fatalError() const override { return fatal; }
    void setFatalError(bool value) override { fatal = value; record(value ? "fatal" : "fatal cleared"); }
    void reportBadContent() override
    {
        ++badContent;
        fatal = true;
        record("bad content");
    }
    void addTimeline(ScriptThread*) override {}
    void removeTimeline(ScriptThread*) override { record("remove timeline"); }
    void addStreamingTimeline(ScriptThread*) override { record("streaming+"); }
    void removeStreamingTimeline(ScriptThread*) override { record("streaming-"); }
    void queueActions(ActionRecord::Queue queue, const ActionRecord& action) override
    {
        actions.push_back(action);
        record(std::string(queue == ActionRecord::InitActions ? "init" : "actions") + " event " + std::to_string(action.eventIndex));
    }
    SObject* placeObject(SObject* parent, const PlacementRecord& placement) override
    {
        placements.push_back(placement);
        record("place " + std::to_string(placement.depth));
        return tree.placeObject(parent, placement);
    }
    SObject* modifyObject(SObject* parent, const PlacementRecord& placement) override
    {
        placements.push_back(placement);
        record("modify " + std::to_string(placement.depth));
        return tree.modifyObject(parent, placement);
    }
    bool removeObjectAtDepth(SObject* parent, int32_t depth, ScriptThread* timeline) override
    {
        record("remove " + std::to_string(depth));
        return tree.removeObjectAtDepth(parent, depth, timeline);
    }
    void setBackgroundColor(DisplayList* list, uint32_t rgb, int priority) override
    {
        record("background " + std::to_string(rgb) + " " + std::to_string(priority));
        (list ? list : &tree.mainList())->setBackgroundColor(rgb, priority);
    }
    void setTabIndex(SObject*, int32_t depth, int32_t index) override
    {
        record("tab " + std::to_string(depth) + " " + std::to_string(index));
    }
    void markDeviceFontText(DisplayList*) override { record("device fonts"); }
    void createBitmapCore(SCharacter* bitmap) override { record("bitmap core " + std::to_string(bitmap->id)); }
    display::BitmapCache* pixelCache() override { return pixels; }
    const codecs::PlayerRules* sizeRules = nullptr;
    // Where 3-D layers land; null leaves them where they lie flat.
    const Layer3DProjector* projector = nullptr;
    const codecs::PlayerRules* bitmapSizeRules() const override { return sizeRules; }
    const Layer3DProjector* layer3DProjector() const override { return projector; }
    void debuggerWarning(int32_t number, const std::string& first, const std::string& second) override
    {
        record("warning " + std::to_string(number) + " " + first + " " + second);
    }
    SObject* displayRoot(DisplayList* list) override { return tree.rootOf(list); }
    void bindTimeline(SObject* object, ScriptThread* timeline, bool) override { tree.bindTimeline(object, timeline); }
    void beginUpdateBatch(DisplayList*) override {}
    void endUpdateBatch(DisplayList*) override {}
    void notifyVideos(SObject*, bool playing) override { record(playing ? "videos play" : "videos stop"); }
    void markSkipNextAdvance(SObject* object) override
    {
        record("skip next advance");
        DisplayTree::markSubtreeSkipAdvance(object);
    }
    void beginRebuild(SObject* object) override
    {
        record("rebuild");
        if (object)
            listOf(object).beginRebuild(0, object);
    }
    void endRebuild(SObject* object) override
    {
        record("rebuilt");
        if (object)
            listOf(object).endRebuild(0);
    }
    DisplayList& listOf(SObject* object) { return object->displayList() ? *object->displayList() : tree.mainList(); }
    int32_t nextRootNumber() override { return ++rootNumber; }
    void removeMovie(ScriptPlayer*) override { record("remove movie"); }
    void setScriptTimeLimit(int32_t ms) override { record("timeout " + std::to_string(ms)); }
    void setMaxRecursionDepth(int32_t depth) override { record("recursion " + std::to_string(depth)); }
    bool soundEnabled() const override { return sound_; }
    double bufferTimeSeconds() const override { return bufferTime; }
    int64_t clockMs() const override { return clock; }
    ScriptPlayer* rootMovie() const override { return root; }
    ScriptPlayer* firstLevel() const override { return levelChain; }
    ScriptPlayer* firstLoaderMovie() const override { return loaderChain; }
    void setRootFrameRate(int32_t rate) override { record("frame rate " + std::to_string(rate)); }
    void markVersion8Root() override { record("version 8 root"); }
    void rootVersionRead(int32_t) override {}
    void notifyStageSize(int32_t width, int32_t height, int reason) override
    {
        record("stage " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(reason));
    }
    bool isPrimaryPlayer() const override { return primary; }
    bool shuttingDown() const override { return shutting; }
    int32_t currentContentVersion() const override { return contentVersion; }
    bool firstFrameShown() const override { return firstShown; }
    void startPlay(ScriptPlayer*) override
    {
        firstShown = true;
        record("start play");
    }
    void recalcStageLayout(int reason) override { record("layout " + std::to_string(reason)); }
    void startPreloads() override { record("preloads"); }
    void logMessage(int category, int id, const std::string&) override
    {
        record("log " + std::to_string(category) + " " + std::to_string(id));
    }
    int debuggingScriptKind() const override { return debugKind; }
    void setDebuggingScriptKind(int kind) override { debugKind = kind; }
    bool debuggerMode() const override { return true; }
    void showUncompiledScriptAlert() override { record("uncompiled alert"); }
    void queueUrlRequest(const std::string& url, uint32_t kind, ScriptPlayer*) override { urlRequests.emplace_back(url, kind); }
    std::vector<std::string> policyFiles;
    void policyFileLoaded(const std::string& text, const std::string&, const std::string& requested, uint32_t flags,
                          const std::string&) override
    {
        policyFiles.push_back(text + "|" + requested + "|" + std::to_string(flags));
    }
    bool checkUrlSchemePolicy(const std::string&, ScriptPlayer*) override { return true; }
    ScriptPlayer* findMovieByUrl(const std::string&) override { return nullptr; }
    int32_t loadIntoNewLevel(const std::string& url, ScriptPlayer*) override
    {
        record("load " + url);
        return 7;
    }
    ScriptPlayer* findMovieByLevel(int32_t level) override
    {
        const auto found = levels.find(level);
        return found == levels.end() ? nullptr : found->second;
    }
    int disableQvm1LoadingSetting() const override { return disableQvm1; }
    bool scriptDisabledQvm1Loading() const override { return scriptDisabledQvm1; }
    int32_t minimumContentVersion() const override { return minimumVersion; }
    bool enforcesLocalSandboxes() const override { return localSandboxes; }
    void decodeVariables(ScriptPlayer*, const std::string& text) override { variables.push_back(text); }
    void callOnData(ScriptPlayer*, const std::string* text) override { record(text ? "onData " + *text : "onData undefined"); }
    int32_t levelOfTargetPath(const std::string& path) override { return path.rfind("_level", 0) == 0 ? std::stoi(path.substr(6)) : -1; }
    std::string takeMovieParameters() override
    {
        std::string text;
        text.swap(movieParameters);
        return text;
    }
    MemoryAccounting* memoryAccounting() override { return this; }
    int32_t parentContentVersion(SObject*) override { return parentVersion; }
    ScriptVmServices* vmCore() override { return hasVm ? this : nullptr; }
    ScriptVmServices* ensureVmCore() override
    {
        hasVm = true;
        return this;
    }
    SoundServices* sound() override { return soundServices; }
    DiagnosticsServices* diagnostics() override { return this; }

    // ScriptVmServices
    void handleAbcBlock(const uint8_t*, int32_t length, ScriptPlayer*, bool runNow) override
    {
        blocks.emplace_back(std::to_string(length), runNow);
        record("abc " + std::to_string(length) + (runNow ? " now" : " lazy"));
    }
    bool bindSymbolClass(ScriptPlayer*, SCharacter* character, const std::string& className) override
    {
        symbolClasses.emplace_back(character ? character->id : 0, className);
        record("bind " + className);
        return className != "Unresolved";
    }
    void runPendingScriptInits() override { record("run scripts"); }
    // The construct and frame-script queues are the player core's; their tests run there.
    void enqueueConstruct(SObject*) override {}
    void enqueueFrameScript(SObject*) override {}
    bool hasScriptObject(SObject* object) override { return object->scriptObject() != nullptr; }
    bool hasFrameScripts(SObject*) override { return false; }
    SCharacter* resolveClassSymbol(ScriptPlayer*, const std::string& className) override
    {
        auto found = classSymbols.find(className);
        return found == classSymbols.end() ? nullptr : found->second;
    }
    void decodePlacementMetadata(ScriptPlayer*, PlacementRecord&, const uint8_t*, int32_t length) override
    {
        record("metadata " + std::to_string(length));
    }
    SCharacter* findScriptFont(const std::string& key, bool) override
    {
        auto found = scriptFonts.find(key);
        return found == scriptFonts.end() ? nullptr : found->second;
    }

    // DiagnosticsServices
    int tagState = 2;
    bool telemetry = true;
    bool allowPassword = true;
    void setMovieId(ScriptPlayer*, const uint8_t* id) override { record("movie id " + std::to_string(id[0])); }
    int debuggerTagState() const override { return tagState; }
    void setDebuggerTagState(int state) override { tagState = state; }
    bool debuggerAllowsPassword() const override { return allowPassword; }
    void setDebuggerPassword(const std::string& password) override { record("password " + password); }
    void tagProcessed() override {}
    void telemetryMetric(const char* name, int value) override { record(std::string(name) + " " + std::to_string(value)); }
    bool telemetryConnected() const override { return telemetry; }
    void telemetryError(const char* metric, const char*) override { record(std::string("telemetry error ") + metric); }
    ScriptPlayer* awaitingDebugFile = nullptr;
    bool waitingForDebugFile(ScriptPlayer* movie) const override { return movie == awaitingDebugFile; }
    void debugFileLoaded(ScriptPlayer* movie, const uint8_t*, int32_t length) override
    {
        if (movie == awaitingDebugFile)
            awaitingDebugFile = nullptr;
        record("debug file " + std::to_string(length));
    }
    void enableDetailedMetrics(const uint8_t* digest) override
    {
        record(digest ? "detailed metrics " + std::to_string(digest[0]) : std::string("detailed metrics"));
    }

    // MemoryAccounting
    void addExternalBytes(size_t bytes) override
    {
        externalBytes += int64_t(bytes);
        peakExternalBytes = std::max(peakExternalBytes, externalBytes);
    }
    void removeExternalBytes(size_t bytes) override { externalBytes -= int64_t(bytes); }

    RecordingEvents events;
    // Last, so that the tree goes first while the logs it reports to still exist.
    DisplayTree tree {*this, events};
};

class RecordingLoaderInfo : public LoaderInfo {
public:
    std::vector<std::string> log;
    std::vector<int> errors;
    std::vector<int> thrown;
    bool allowCodeImport = true;
    bool fromBytes = false;
    bool reload = false;
    bool applicationSandbox = false;
    bool content = false;
    int32_t progressBytes = 0;

    void dispatchError(int id, const std::string&) override { errors.push_back(id); }
    void throwSecurityError(int id) override { thrown.push_back(id); }
    void markFailed() override { log.push_back("failed"); }
    void progress(int32_t bytes) override { progressBytes += bytes; }
    void setBytesTotal(int32_t) override {}
    void complete() override { log.push_back("complete"); }
    void close() override { log.push_back("close"); }
    bool allowsCodeImport() const override { return allowCodeImport; }
    bool loadedFromBytes() const override { return fromBytes; }
    bool isReload() const override { return reload; }
    bool loaderInApplicationSandbox() const override { return applicationSandbox; }
    bool hasContent() const override { return content; }
    void attach(ScriptPlayer*) override
    {
        content = true;
        log.push_back("attach");
    }
    void setContent(SObject*) override { log.push_back("content"); }
    void completeInit() override { log.push_back("init"); }
};

// Feeds a whole movie through the stream interface, in chunks of the given size.
inline void deliver(ScriptPlayer& movie, const std::vector<uint8_t>& bytes, size_t chunk = 0)
{
    if (chunk == 0)
        chunk = bytes.size();
    for (size_t at = 0; at < bytes.size(); at += chunk)
        movie.pushData(bytes.data() + at, int32_t(std::min(chunk, bytes.size() - at)), at == 0);
    movie.streamComplete();
}

} // namespace displaytest
