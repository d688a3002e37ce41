#pragma once

#include <cstdint>

#include "gc/RCObject.h"
#include "vm/core/Atom.h"

namespace display {
class DisplayList;
}
namespace player {
class CorePlayer;
}
namespace api {
class PlayerToplevel;
class StageObject;
}  // namespace api
namespace vm {
class VMObject;
}

namespace diag {

// The platform side of one stage, behind the natives of the script Stage class. A stage form
// serves a stage bound to its display list; a player-only form serves the class's static
// orientation query. Counted with deferred counting: a new platform waits in the zero-count
// table until its holder stores it. Concrete platforms implement the operations.
class StagePlatform : public gc::RCObject {
public:
    StagePlatform(display::DisplayList* displayList, api::PlayerToplevel* toplevel);
    explicit StagePlatform(player::CorePlayer* player);
    ~StagePlatform() override;

    display::DisplayList* displayList() const { return m_displayList; }
    api::PlayerToplevel* toplevel() const { return m_toplevel; }
    player::CorePlayer* player() const { return m_player; }

    // The script vectors of StageVideo and Stage3D objects the stage returns: made on first
    // request and handed out again while they still fit. Null until then.
    vm::VMObject* stageVideoList() const { return m_stageVideoList; }
    void setStageVideoList(vm::VMObject* list);
    vm::VMObject* stage3DList() const { return m_stage3DList; }
    void setStage3DList(vm::VMObject* list);

    virtual bool supportsOrientationChange() = 0;
    virtual vm::Atom getDisplayState() = 0;
    virtual void setDisplayState(api::StageObject* stage, vm::Atom value) = 0;
    virtual vm::Atom getFullScreenSourceRect() = 0;
    virtual void setFullScreenSourceRect(vm::Atom value) = 0;
    // Height before width, as the natives' table orders them.
    virtual std::uint32_t fullScreenHeight() = 0;
    virtual std::uint32_t fullScreenWidth() = 0;
    virtual void setOrientation(vm::Atom value) = 0;
    virtual void setAspectRatio(vm::Atom value) = 0;
    virtual vm::Atom deviceOrientation() = 0;
    virtual bool autoOrients() = 0;
    virtual void setAutoOrients(bool value) = 0;
    virtual vm::Atom supportedOrientations() = 0;
    virtual vm::Atom stageVideos(api::StageObject* stage) = 0;
    virtual vm::Atom stage3Ds(api::StageObject* stage) = 0;
    virtual bool wmodeGPU() = 0;
    virtual bool allowsFullScreen() = 0;
    virtual vm::Atom nativeWindow(api::StageObject* stage) = 0;

private:
    display::DisplayList* m_displayList = nullptr;
    api::PlayerToplevel* m_toplevel = nullptr;
    player::CorePlayer* m_player = nullptr;
    vm::VMObject* m_stageVideoList = nullptr;
    vm::VMObject* m_stage3DList = nullptr;
};

}  // namespace diag
