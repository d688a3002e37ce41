#pragma once

// A player's script core over the real builtin block, with the script API natives recorded:
// constructors, frame scripts and event dispatch are logged by the names the test gives.

#include "player/core/ASyncManager.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/core/TestPlayer.h"

#include "gc/CollectorSettings.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gc {
class GC;
class GCEnterScope;
class HeapEntryFrame;
}

namespace player::testing {

class RecordingScriptApi : public ScriptApiServices {
public:
    std::vector<std::string> log;
    std::vector<std::string> traces;
    std::map<display::ScriptPlayer*, const void*> domains;
    std::map<const void*, std::string> names;
    std::set<const display::SObject*> throwingConstructors;
    std::map<const display::SObject*, std::function<void()>> frameScripts;
    std::set<const display::SObject*> movieRoots;
    display::ScriptPlayer* rootMovie = nullptr;
    PlayerQvmCore* core = nullptr;
    int stages = 0;
    bool preventUncaught = false;
    bool throwInUncaught = false;
    std::function<void(vm::VMObject*)> onEvent;
    std::function<void(display::SObject*, const char*, bool, int32_t, int32_t)> onDisplayEvent;

    std::string nameOf(const void* object) const
    {
        const auto found = names.find(object);
        return found == names.end() ? std::string("?") : found->second;
    }

    const void* securityDomainOf(display::ScriptPlayer* movie) override
    {
        const auto found = domains.find(movie);
        return found == domains.end() ? movie : found->second;
    }
    display::ScriptPlayer* movieOf(display::SObject*) override { return rootMovie; }
    bool isRootMovie(display::ScriptPlayer* movie) override { return movie == rootMovie; }
    bool isMovieRoot(display::SObject* node) override { return movieRoots.count(node) != 0; }
    vm::VMObject* constructStage(PlayerToplevel* toplevel, display::ScriptPlayer*) override;
    display::ScriptDisplayObject* constructDisplayObject(PlayerToplevel* toplevel, display::SObject* node) override
    {
        log.push_back("construct " + node->name);
        if (throwingConstructors.count(node))
            toplevel->throwTypeError(1034);
        return reinterpret_cast<display::ScriptDisplayObject*>(node);
    }
    void forgetNode(display::SObject*) override {}
    void publishInstanceName(display::SObject* parent, display::SObject* child) override
    {
        log.push_back(parent->name + "." + child->name);
    }
    bool hasFrameScript(display::SObject* clip) override { return frameScripts.count(clip) != 0; }
    void runFrameScript(display::SObject* clip) override
    {
        log.push_back("script " + clip->name);
        frameScripts[clip]();
    }
    void completeMovieRoot(display::SObject* root) override { log.push_back("init " + root->name); }
    bool bindClass(PlayerToplevel*, display::ScriptPlayer*, display::SCharacter*, const std::string& name) override
    {
        log.push_back("bind " + name);
        return true;
    }
    display::SCharacter* resolveClassSymbol(display::ScriptPlayer*, const std::string&) override { return nullptr; }
    display::SCharacter* findScriptFont(const std::string&, bool) override { return nullptr; }
    void decodePlacementMetadata(PlayerToplevel*, display::PlacementRecord&, const uint8_t*, int32_t) override {}
    std::set<const vm::VMObject*> currentLabels;
    bool isCurrentFrameLabel(vm::VMObject* label) override { return currentLabels.count(label) != 0; }
    void dispatchEvent(vm::VMObject* target, vm::String* type) override;
    void dispatchDisplayEvent(display::SObject* target, const char* type, bool bubbles, int32_t stageX, int32_t stageY,
                              const display::PointerEventDetail&) override
    {
        log.push_back(std::string("display event ") + type);
        if (onDisplayEvent)
            onDisplayEvent(target, type, bubbles, stageX, stageY);
    }
    void dispatchDisplayEventToSubtree(display::SObject*, const char* type) override
    {
        log.push_back(std::string("display event to subtree ") + type);
    }
    void dispatchThrottleEvent(vm::VMObject* target, vm::String* state, double) override;
    bool dispatchStageOrientationEvent(vm::VMObject*, vm::String*, bool, vm::String*, vm::String*) override { return false; }
    void dispatchFullScreenEvent(vm::VMObject* stage, bool fullScreen, bool interactive) override
    {
        log.push_back(std::string("fullScreen ") + (fullScreen ? "on " : "off ") + (interactive ? "interactive " : "") +
                      nameOf(stage));
    }
    void dispatchAllComplete(vm::VMObject* listener, vm::VMObject* target) override
    {
        log.push_back("allComplete " + nameOf(listener) + " for " + nameOf(target));
    }
    std::set<const vm::VMObject*> offStage;
    bool isOnStage(vm::VMObject* dispatcher) override { return offStage.count(dispatcher) == 0; }
    bool dispatchUncaughtError(PlayerToplevel* toplevel, vm::Atom) override
    {
        log.push_back("uncaughtError");
        if (throwInUncaught)
            toplevel->throwTypeError(1034);
        return preventUncaught;
    }
    void showUncompiledScriptAlert() override { log.push_back("uncompiled alert"); }
    void traceLine(const std::string& line) override { traces.push_back(line); }
};

// A heap, a collector this thread has entered, a player and its script core.
class ScriptCoreTest : public platform::host::testing::HeapHostTest {
public:
    static vm::VMObject* plainObject(PlayerToplevel* toplevel);

protected:
    void SetUp() override;
    void TearDown() override;

    PlayerQvmCore& makeCore(bool rootPlayer = false, bool debugger = false);
    // What the core is made with: the recording api here; the natives' tests give the real one.
    virtual ScriptApiServices& coreServices() { return api; }
    // Every script object is gone and the heap still stands: services kept on the heap stop here.
    virtual void collectorDeleted() {}
    // A plain script object the api log names.
    vm::VMObject* newObject(const std::string& name);
    display::SObject* node(const std::string& name, display::SObject* parent = nullptr);

    // Read by SetUp: a test may ask for a collection at every allocation, and give the player
    // process globals (which must outlive it).
    gc::CollectorSettings collectorSettings;
    CTGlobals* playerGlobals = nullptr;
    ASyncManager manager;
    RecordingScriptApi api;
    display::ScriptPlayer movie {nullptr};
    display::SCharacter character {nullptr, 1, 6};
    gc::GC* collector = nullptr;
    std::unique_ptr<TestPlayer> player;
    PlayerQvmCore* core = nullptr;

private:
    gc::HeapEntryFrame* entry_ = nullptr;
    gc::GCEnterScope* scope_ = nullptr;
    std::vector<std::unique_ptr<display::SObject>> nodes_;
};

} // namespace player::testing
