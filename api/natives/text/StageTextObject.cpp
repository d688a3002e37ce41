#include "api/natives/text/StageTextObject.h"

#include "gc/GC.h"
#include "player/core/script/PlayerToplevel.h"

namespace api {

void StageTextObject::checkCreation(player::PlayerToplevel* toplevel)
{
    toplevel->requirePrimordialPlayer();
}

StageTextObject::StageTextObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    viewport_.fill(kUnsetEdge);
}

StageTextObject::~StageTextObject()
{
    teardown();
}

void StageTextObject::attach(vm::VMObject* implementation, StageTextImplLink* link, std::unique_ptr<StageTextHost> host, bool multiline)
{
    gc::GC::writeBarrierRC(collector(), this, &implementation_, implementation);
    implementationLink_ = link;
    host_ = std::move(host);
    multiline_ = multiline;
}

void StageTextObject::setStage(vm::VMObject*) {}

void StageTextObject::setViewport(double left, double top, double right, double bottom)
{
    viewport_ = {left, top, right, bottom};
}

bool StageTextObject::viewportSet() const
{
    for (double edge : viewport_)
        if (edge == kUnsetEdge)
            return false;
    return true;
}

std::array<double, 4> StageTextObject::viewport() const
{
    return viewportSet() ? viewport_ : std::array<double, 4> {0, 0, 0, 0};
}

void StageTextObject::teardown()
{
    if (host_) {
        setStage(nullptr);
        host_.reset();
    }
    if (implementation_) {
        if (implementationLink_)
            implementationLink_->forgetStageText();
        implementationLink_ = nullptr;
        gc::GC::writeBarrierRC(collector(), this, &implementation_, static_cast<vm::VMObject*>(nullptr));
    }
    viewport_.fill(kUnsetEdge);
    multiline_ = false;
}

} // namespace api
