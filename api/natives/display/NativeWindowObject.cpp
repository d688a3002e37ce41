#include "api/natives/display/NativeWindowObject.h"

#include "api/natives/display/NativeWindowClass.h"
#include "api/natives/display/NativeWindowPlatform.h"
#include "api/natives/stage/StageObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"

namespace api {

namespace {

constexpr int32_t kInvalidArgumentValue = 1508;
constexpr int32_t kGpuRenderMode = 2;

} // namespace

NativeWindowObject::NativeWindowObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

NativeWindowObject::~NativeWindowObject()
{
    platform_.reset();
    gc::RCObject::clearSlot(&stage_);
}

void NativeWindowObject::init(vm::VMObject* initOptions, const NativeWindowSettings& settings, bool fromScript)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    auto* type = static_cast<NativeWindowClass*>(toplevel->playerClass(kClassId));
    if (type->initialWindow()) {
        if (fromScript)
            return;
        if ((core->player().renderMode() == kGpuRenderMode) != (settings.renderMode == kGpuRenderMode))
            toplevel->throwError(vm::kClassIllegalOperationError, kInvalidArgumentValue,
                                 core->internConstantString("renderMode"));
        core->checkPermission(toplevel, "window", toplevel->currentSecurityContext());
        // The device shows one display list, the initial window's: a further window has no list
        // of its own to show, so it gets neither stage nor platform window and counts as closed.
        return;
    }
    type->setInitialWindow(this);
    if (auto* stage = static_cast<StageObject*>(core->stage())) {
        gc::GC::writeBarrierRC(collector(), this, &stage_, stage);
        stage->setNativeWindow(this);
    }
    toplevel->checkNullArgument(initOptions, "initOptions");
    if (NativeWindowFactory* windows = PlatformFactory::of(core->player()).nativeWindows())
        platform_ = windows->createNativeWindow(*this, settings);
}

bool NativeWindowObject::dispatchWindowEvent(const std::string& type, bool cancelable)
{
    return !dispatchSimpleEvent(core()->internConstantString(type.c_str()), false, cancelable);
}

void NativeWindowObject::listenerAdded(vm::String* type)
{
    if (type == core()->internConstantString("move") || type == core()->internConstantString("moving"))
        reportMoveListeners();
}

void NativeWindowObject::listenerRemoved(vm::String* type)
{
    listenerAdded(type);
}

void NativeWindowObject::reportMoveListeners()
{
    if (platform_)
        platform_->setMovesListened(hasEventListener(core()->internConstantString("move")) ||
                                    hasEventListener(core()->internConstantString("moving")));
}

void NativeWindowObject::setTitle(vm::String* title)
{
    if (!platform_)
        return;
    if (!title) {
        platform_->setTitle("");
        return;
    }
    vm::Utf8Buffer text(title);
    platform_->setTitle(std::string(text.c_str(), size_t(text.length())));
}

void NativeWindowObject::activate()
{
    if (platform_)
        platform_->activate();
}

bool NativeWindowObject::active() const
{
    return platform_ && platform_->isActive();
}

bool NativeWindowObject::closed() const
{
    return !platform_ || platform_->isClosed();
}

} // namespace api
