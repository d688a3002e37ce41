#pragma once

#include "api/natives/display/DisplayObject.h"

#include <cstdint>

namespace display {
class ScriptThread;
struct SceneAndLabelData;
}

namespace vm {
class ArrayObject;
}

namespace api {

// The native part of a script movie clip: playhead control over its node's timeline, scene and
// label queries, and the frame-script table that addFrameScript fills and the player runs.
// Gotos asked for while the clip's own frame scripts run wait until they return.
class MovieClipObject : public DisplayObject {
public:
    MovieClipObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~MovieClipObject() override;

    // The movie clip a node stands for, or null.
    static MovieClipObject* ofNode(const display::SObject* node);
    // The playhead over the whole timeline, counted from 1.
    int32_t timelineFrame() const { return currentIndex() + 1; }

    // --- natives of MovieClip ---
    void play();
    void stop();
    void nextFrame();
    void prevFrame();
    void nextScene();
    void prevScene();
    void gotoAndPlay(vm::Atom frame, vm::String* scene) { gotoFrame(frame, scene, true); }
    void gotoAndStop(vm::Atom frame, vm::String* scene) { gotoFrame(frame, scene, false); }
    int32_t get_currentFrame();
    int32_t get_framesLoaded();
    int32_t get_totalFrames();
    vm::VMObject* get_currentScene();
    vm::VMObject* get_scenes();
    vm::String* get_currentLabel();
    vm::String* get_currentFrameLabel();
    bool get_isPlaying();
    bool get_enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool get_trackAsMenu() const { return trackAsMenu_; }
    void set_trackAsMenu(bool track) { trackAsMenu_ = track; }
    // Pairs of 0-based frame index and function; null removes a frame's script.
    void addFrameScript(vm::Atom* values, int32_t count);

    // --- what the player calls ---
    // True once script has played the clip (play, gotoAndPlay), even if it stopped it since.
    bool startedByScript() const { return startedByScript_; }
    bool hasFrameScript(int32_t frame);
    bool hasCurrentFrameScript();
    // Runs the current frame's script, then the goto it asked for.
    void runFrameScript();
    void applyPendingGoto();

private:
    struct SceneSpan {
        int32_t start = 0;
        int32_t frameCount = 0;
        int32_t index = 0;
    };

    display::ScriptThread* timeline() const;
    const display::SceneAndLabelData* sceneRecord() const;
    int32_t currentIndex() const;
    SceneSpan currentSceneSpan() const;
    void gotoFrame(vm::Atom frame, vm::String* scene, bool play);
    int32_t resolveTarget(vm::Atom frame, vm::String* scene);
    int32_t findLabelTarget(vm::String* label, int32_t base, const SceneSpan* span);
    // Moves the playhead now, or later when the clip's own frame scripts run.
    void requestGoto(int32_t target, bool play);
    void seek(int32_t target, bool play);
    void runPendingFrameWork();
    vm::VMObject* makeScene(int32_t index);
    vm::VMObject* makeFrameLabel(const std::string& name, int32_t frame, int32_t sceneStart);
    vm::String* text(const std::string& value);

    vm::ArrayObject* frameScripts_ = nullptr;
    int32_t pendingFrame_ = -1;
    bool pendingPlay_ = false;
    bool isPlaying_ = false;
    bool startedByScript_ = false;
    bool inFrameScripts_ = false;
    bool enabled_ = true;
    bool trackAsMenu_ = false;
};

} // namespace api
