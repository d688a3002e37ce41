#pragma once

#include "display/DisplayEvents.h"
#include "display/DisplayTree.h"
#include "display/PlayerServices.h"
#include "player/core/FrameContent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player {
class CorePlayer;
}

namespace platform {

// The movie side of a headless run: one root movie on the main display list, its timelines
// stepped by the player's frame step. Script natives do not exist here yet: display events are
// only reported, and script blocks are not loaded.
class MovieHost final : public display::PlayerServices, public display::DisplayEvents, public player::FrameContent
{
public:
    using Report = std::function<void(const std::string& line)>;

    MovieHost(player::CorePlayer& player, Report report);
    ~MovieHost() override;
    MovieHost(const MovieHost&) = delete;
    MovieHost& operator=(const MovieHost&) = delete;

    // Feeds a file's bytes to a new root movie. False with the reason when they are not a whole,
    // well-formed movie.
    bool load(const std::vector<uint8_t>& bytes, const std::string& path, std::string& error);
    display::ScriptPlayer* root() const { return root_.get(); }
    std::string dumpTree();
    display::DisplayList& mainList() { return tree_.mainList(); }
    // The dotted path of an object from its level ("_level0.door.knob").
    static std::string targetPath(const display::SObject* object);

    // display::PlayerServices
    bool fatalError() const override;
    void setFatalError(bool fatal) override;
    void reportBadContent() override;
    void addTimeline(display::ScriptThread* timeline) override;
    void removeTimeline(display::ScriptThread* timeline) override;
    void addStreamingTimeline(display::ScriptThread*) override {}
    void removeStreamingTimeline(display::ScriptThread*) override {}
    void queueActions(display::ActionRecord::Queue, const display::ActionRecord&) override {}
    display::SObject* placeObject(display::SObject* parent, const display::PlacementRecord& placement) override;
    display::SObject* modifyObject(display::SObject* parent, const display::PlacementRecord& placement) override;
    bool removeObjectAtDepth(display::SObject* parent, int32_t depth, display::ScriptThread* timeline) override;
    void setBackgroundColor(display::DisplayList* list, uint32_t rgb, int priority) override;
    void setTabIndex(display::SObject*, int32_t, int32_t) override {}
    void markDeviceFontText(display::DisplayList*) override {}
    void createBitmapCore(display::SCharacter*) override {}
    display::SObject* displayRoot(display::DisplayList* list) override { return tree_.rootOf(list); }
    void bindTimeline(display::SObject* object, display::ScriptThread* timeline, bool) override;
    void beginUpdateBatch(display::DisplayList*) override {}
    void endUpdateBatch(display::DisplayList*) override {}
    void notifyVideos(display::SObject*, bool) override {}
    void markSkipNextAdvance(display::SObject* object) override;
    void beginRebuild(display::SObject* object) override;
    void endRebuild(display::SObject* object) override;
    int32_t nextRootNumber() override { return ++rootNumber_; }
    void removeMovie(display::ScriptPlayer*) override {}
    void setScriptTimeLimit(int32_t milliseconds) override;
    void setMaxRecursionDepth(int32_t) override {}
    bool soundEnabled() const override { return false; }
    double bufferTimeSeconds() const override { return 0.1; }
    int64_t clockMs() const override;
    display::ScriptPlayer* rootMovie() const override { return root_.get(); }
    void setRootFrameRate(int32_t rateTimes10) override;
    void markVersion8Root() override {}
    void notifyStageSize(int32_t width, int32_t height, int) override;
    bool isPrimaryPlayer() const override { return true; }
    bool shuttingDown() const override { return shuttingDown_; }
    bool firstFrameShown() const override { return firstFrameShown_; }
    void startPlay(display::ScriptPlayer* root) override;
    void recalcStageLayout(int reason) override;
    void startPreloads() override {}
    void logMessage(int, int, const std::string&) override {}
    int debuggingScriptKind() const override { return debuggingScriptKind_; }
    void setDebuggingScriptKind(int kind) override { debuggingScriptKind_ = kind; }
    bool debuggerMode() const override { return false; }
    void showUncompiledScriptAlert() override {}
    void queueUrlRequest(const std::string&, uint32_t, display::ScriptPlayer*) override {}
    void policyFileLoaded(const std::string&, const std::string&, const std::string&, uint32_t,
                          const std::string&) override
    {
    }
    bool checkUrlSchemePolicy(const std::string&, display::ScriptPlayer*) override { return false; }
    display::ScriptPlayer* findMovieByUrl(const std::string&) override { return nullptr; }
    int32_t loadIntoNewLevel(const std::string&, display::ScriptPlayer*) override { return -1; }
    display::ScriptPlayer* findMovieByLevel(int32_t level) override { return level == 0 ? root_.get() : nullptr; }
    int disableQvm1LoadingSetting() const override { return 2; }
    bool scriptDisabledQvm1Loading() const override { return false; }
    int32_t minimumContentVersion() const override { return 0; }
    bool enforcesLocalSandboxes() const override { return true; }
    void decodeVariables(display::ScriptPlayer*, const std::string&) override {}
    void callOnData(display::ScriptPlayer*, const std::string*) override {}
    int32_t levelOfTargetPath(const std::string&) override { return -1; }
    std::string takeMovieParameters() override { return std::string(); }
    display::MemoryAccounting* memoryAccounting() override { return nullptr; }
    int32_t parentContentVersion(display::SObject* object) override;
    display::ScriptVmServices* vmCore() override { return nullptr; }
    display::ScriptVmServices* ensureVmCore() override { return nullptr; }
    display::SoundServices* sound() override { return nullptr; }
    display::DiagnosticsServices* diagnostics() override { return nullptr; }

    // display::DisplayEvents
    void dispatchEvent(display::SObject* target, const char* type, bool bubbles) override;
    void dispatchToSubtree(display::SObject* root, const char* type) override;
    bool hasStageListeners(display::SObject*) override { return false; }
    int scriptObjectState(display::SObject*) override { return 0; }
    bool excludedFromChildIndex(display::SObject*) override { return false; }
    void runConstructor(display::SObject*) override {}
    bool dispatchClipEvent(display::SObject* node, uint32_t event) override;

    // player::FrameContent
    bool findStreamPace(StreamPace&) override { return false; }
    void advanceTimelines(const void* soundSyncTimeline, bool applicationInactive) override;
    void runFrameActions() override {}
    void renderViews() override;
    const std::vector<display::DisplayList*>& displayLists() override { return lists_; }

private:
    player::CorePlayer& player_;
    Report report_;
    std::vector<display::ScriptThread*> timelines_;
    int32_t rootNumber_ = 0;
    int debuggingScriptKind_ = 2;
    bool firstFrameShown_ = false;
    bool shuttingDown_ = false;
    display::DisplayTree tree_{*this, *this};
    std::vector<display::DisplayList*> lists_{&tree_.mainList()};
    // Last: the movie goes before the tree it placed its objects in.
    std::unique_ptr<display::ScriptPlayer> root_;
};

} // namespace platform
