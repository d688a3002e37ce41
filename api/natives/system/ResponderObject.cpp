#include "api/natives/system/ResponderObject.h"

#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "vm/core/Exception.h"
#include "vm/core/TryFrame.h"

namespace api {

ResponderObject::ResponderObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate)
{
    // No error when no script code runs: the responder then reports without a context.
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    auto* context = static_cast<player::PlayerCodeContext*>(core->findCurrentCodeContext());
    if (context && core->systemServices)
        securityContext_ = core->systemServices->securityContextOf(context->movie());
}

ResponderObject::~ResponderObject()
{
    gc::RCObject::clearSlot(&result_);
    gc::RCObject::clearSlot(&status_);
    securityContext_ = nullptr;
}

void ResponderObject::ctor(vm::VMObject* result, vm::VMObject* status)
{
    gc::GC::writeBarrierRC(collector(), this, &result_, result);
    gc::GC::writeBarrierRC(collector(), this, &status_, status);
}

bool ResponderObject::invoke(ResponderObject* responder, vm::VMObject* function, vm::Atom value)
{
    if (!function)
        return false;
    auto* core = static_cast<player::PlayerQvmCore*>(responder->core());
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::Atom argv[2] = {vm::kNullObjectAtom, value};
        function->call(1, argv);
        region.leave();
        return true;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        core->reportUncaughtError(core->currentException, static_cast<player::PlayerToplevel*>(responder->toplevel()));
        return false;
    }
}

} // namespace api
