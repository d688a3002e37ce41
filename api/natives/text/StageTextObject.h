#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <array>
#include <memory>

namespace player {
class PlayerToplevel;
}

namespace api {

// What the native text control's host calls back into.
class StageTextCallback {
public:
    virtual ~StageTextCallback() = default;
};

// The host of the native text control (its view and controller), made by init.
class StageTextHost {
public:
    virtual ~StageTextHost() = default;
};

// The implementation display object's side of its link to the object that made it.
class StageTextImplLink {
public:
    virtual ~StageTextImplLink() = default;
    virtual void forgetStageText() = 0;
};

// The native half of one native text input object: created only in the primordial player, with no
// host, no implementation object and an unset viewport; torn down stage first, then host, then
// implementation link.
class StageTextObject : public EventDispatcherObject, public StageTextCallback {
public:
    // An edge never set: while any edge holds it, the viewport reads as 0, 0, 0, 0.
    static constexpr double kUnsetEdge = 134217727.0;

    // Before the instance is allocated: IllegalOperationError 3731 outside the primordial player.
    static void checkCreation(player::PlayerToplevel* toplevel);

    StageTextObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StageTextObject() override;

    // init: the implementation object (with its link back) and the host.
    void attach(vm::VMObject* implementation, StageTextImplLink* link, std::unique_ptr<StageTextHost> host, bool multiline);
    // The stage setter of the natives; teardown takes the object off its stage with null.
    virtual void setStage(vm::VMObject* stage);

    void setViewport(double left, double top, double right, double bottom);
    // Left, top, right, bottom as stored, or all 0 while unset.
    std::array<double, 4> viewport() const;
    bool viewportSet() const;
    bool multiline() const { return multiline_; }
    StageTextHost* host() const { return host_.get(); }
    vm::VMObject* implementation() const { return implementation_; }

    // The destructor's work: stage, host, implementation link, viewport, multiline.
    void teardown();

private:
    vm::VMObject* implementation_ = nullptr;
    StageTextImplLink* implementationLink_ = nullptr;
    std::unique_ptr<StageTextHost> host_;
    std::array<double, 4> viewport_;
    bool multiline_ = false;
};

} // namespace api
