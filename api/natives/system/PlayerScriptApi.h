#pragma once

#include "player/core/script/ScriptApiServices.h"

#include "vm/core/RCList.h"

#include <functional>
#include <memory>
#include <string>

namespace gc {
class GCRoot;
}

namespace vm {
class ClassClosure;
}

namespace player {
class CorePlayer;
class PlayerQvmCore;
}

namespace api {

class PlatformShaderSupport;
class ShaderJobManager;

// What the player's script core asks of the script API in a real player: movies and their
// security domains, the Stage and the script objects of placed display objects, symbol classes,
// frame scripts, and the events of frames, the display tree and pointer input. The script objects
// of placed nodes are bound to their nodes, which keep them alive (the core's DisplayObjectKeeper).
class PlayerScriptApi final : public player::ScriptApiServices {
public:
    using TraceSink = std::function<void(const std::string& line)>;

    explicit PlayerScriptApi(player::CorePlayer& player);
    ~PlayerScriptApi() override;
    PlayerScriptApi(const PlayerScriptApi&) = delete;
    PlayerScriptApi& operator=(const PlayerScriptApi&) = delete;

    // The core these services answer; set once it is made. The core's console (trace output)
    // becomes lines of the trace sink.
    void attach(player::PlayerQvmCore* core);
    // Where console lines (trace output, uncaught errors) go besides the player's own trace output.
    void setTraceSink(TraceSink sink) { traceSink_ = std::move(sink); }

    const void* securityDomainOf(display::ScriptPlayer* movie) override;
    display::ScriptPlayer* movieOf(display::SObject* node) override;
    bool isRootMovie(display::ScriptPlayer* movie) override;
    bool isMovieRoot(display::SObject* node) override;
    vm::VMObject* constructStage(player::PlayerToplevel* toplevel, display::ScriptPlayer* movie) override;
    display::ScriptDisplayObject* constructDisplayObject(player::PlayerToplevel* toplevel, display::SObject* node) override;
    void forgetNode(display::SObject* node) override;
    // What `forgetNode` does with the script core: the node's object lets go of it, or with no
    // node every bound object lets go before the core deletes the trees script made.
    static void forgetNodeOf(player::PlayerQvmCore* core, display::SObject* node);
    void publishInstanceName(display::SObject* parent, display::SObject* child) override;
    void withdrawInstanceName(display::SObject* parent, display::SObject* child) override;
    bool hasFrameScript(display::SObject* clip) override;
    void runFrameScript(display::SObject* clip) override;
    void completeMovieRoot(display::SObject* root) override;
    bool bindClass(player::PlayerToplevel* toplevel, display::ScriptPlayer* movie, display::SCharacter* character,
                   const std::string& className) override;
    display::SCharacter* resolveClassSymbol(display::ScriptPlayer* movie, const std::string& className) override;
    display::SCharacter* findScriptFont(const std::string&, bool) override { return nullptr; }
    void decodePlacementMetadata(player::PlayerToplevel*, display::PlacementRecord&, const uint8_t*, int32_t) override {}
    vm::VMObject* loaderInfoOf(display::ScriptPlayer* movie) override;
    // Run by the player's frame step; ended with these services.
    ShaderJobManager* shaderJobs() override;
    PlatformShaderSupport* shaderSupport() override { return shaderSupport_.get(); }
    // Puts a platform's reading of shader byte code in place of the player's own, which reads none.
    void setShaderSupport(std::unique_ptr<PlatformShaderSupport> support);
    bool isCurrentFrameLabel(vm::VMObject* label) override;
    void dispatchEvent(vm::VMObject* target, vm::String* type) override;
    void dispatchDisplayEvent(display::SObject* target, const char* type, bool bubbles, int32_t stageX, int32_t stageY,
                              const display::PointerEventDetail& detail) override;
    void dispatchDisplayEventToSubtree(display::SObject* root, const char* type) override;
    bool dispatchFocusEvent(display::SObject* target, const char* type, display::SObject* related, bool cancelable,
                            int32_t keyCode) override;
    bool dispatchKeyboardEvent(display::SObject* target, const char* type, bool cancelable, int32_t charCode, int32_t keyCode,
                               int32_t keyLocation) override;
    bool dispatchEditEvent(display::SObject* target, const char* type) override;
    bool dispatchTextInputEvent(display::SObject* target, const std::u16string& text) override;
    bool dispatchSoftKeyboardEvent(display::SObject* target, const char* type, bool cancelable, display::SObject* related,
                                   bool userTriggered, const display::SRECT& area) override;
    void dispatchTextFieldEvent(display::SObject* field, const char* type, const std::u16string& text) override;
    void dispatchThrottleEvent(vm::VMObject* target, vm::String* state, double frameRate) override;
    void dispatchFullScreenEvent(vm::VMObject* stage, bool fullScreen, bool interactive) override;
    bool dispatchStageOrientationEvent(vm::VMObject* stage, vm::String* type, bool cancelable, vm::String* before,
                                       vm::String* after) override;
    void dispatchAllComplete(vm::VMObject* listener, vm::VMObject* target) override;
    bool isOnStage(vm::VMObject* dispatcher) override;
    display::ScriptPlayer* movieOfDispatcher(vm::VMObject* dispatcher) override;
    bool dispatchUncaughtError(player::PlayerToplevel* toplevel, vm::Atom thrown) override;
    void showUncompiledScriptAlert() override;
    void traceLine(const std::string& line) override;
    void networkChanged() override;
    void playerPaused(bool paused) override;
    void sendVideoAvailability(vm::VMObject* stage) override;
    void dispatchVideoRenderState(display::SObject* video, const char* status, const std::string* codecInfo) override;

private:
    // The class a node's script object is made of: its symbol's linked class, else its kind's.
    vm::ClassClosure* classOfNode(player::PlayerToplevel* toplevel, display::SObject* node);
    // Made without running its constructor, bound to the node, then constructed: the script
    // constructor already sees its node. TypeError 2022 when the class makes no display object.
    vm::VMObject* constructBound(player::PlayerToplevel* toplevel, vm::ClassClosure* type, display::SObject* node);

    player::CorePlayer& player_;
    player::PlayerQvmCore* core_ = nullptr;
    TraceSink traceSink_;
    // The LoaderInfos of movies no Loader loaded (the main movie, levels). Each lets go of its
    // movie when the movie goes, and is dropped at the next look-up.
    vm::RCList<vm::VMObject> movieLoaderInfos_;
    std::unique_ptr<gc::GCRoot> movieLoaderInfosRoot_;
    std::unique_ptr<ShaderJobManager> shaderJobs_;
    std::unique_ptr<PlatformShaderSupport> shaderSupport_;
};

} // namespace api
