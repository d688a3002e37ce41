#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>

namespace gc {
class GCWeakRef;
}

namespace api {

class MovieClipObject;

// A frame label of a scene: its name, its frame counted from the scene's first (1-based), the
// scene's start on the whole timeline, and (weakly) the clip whose scenes made it.
class FrameLabelObject : public EventDispatcherObject {
public:
    FrameLabelObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    ~FrameLabelObject() override;

    // --- natives of FrameLabel ---
    void ctor(vm::String* name, int32_t frame);
    vm::String* get_name() const { return name_; }
    int32_t get_frame() const { return frame_; }

    int32_t sceneStart() const { return sceneStart_; }
    void setSceneStart(int32_t start) { sceneStart_ = start; }
    // Held weakly: a label does not keep its clip alive.
    void setClip(MovieClipObject* clip);
    MovieClipObject* clip() const;
    // The clip lives and its current frame, counted from 1, is the label's frame on the timeline.
    bool isCurrent() const;

private:
    gc::GCWeakRef* clip_ = nullptr;
    vm::String* name_ = nullptr;
    int32_t frame_ = 0;
    int32_t sceneStart_ = 0;
};

} // namespace api
