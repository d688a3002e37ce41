#include "game/ClipScript.h"

#include "GameBlock.h"

#include "game/ScriptCalls.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"

#include <string>

namespace game {

namespace {

// The delay before the interstitial that follows a reward.
constexpr int32_t kInterstitialDelayMs = 1500;

} // namespace

vm::Atom ClipScript::stopFrame(vm::VMObject* self, vm::MethodEnv* env)
{
    ClipScript(self, env).stop();
    return vm::kUndefinedAtom;
}

vm::Atom ClipScript::lockInputFrame(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.lockInput(clip.parent());
    return vm::kUndefinedAtom;
}

vm::Atom ClipScript::unlockInputFrame(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.unlockInput(clip.parent());
    return vm::kUndefinedAtom;
}

vm::Atom ClipScript::atom() const
{
    return self_->toAtom();
}

vm::Atom ClipScript::get(const char* name) const
{
    return get(atom(), name);
}

vm::Atom ClipScript::get(vm::Atom object, const char* name) const
{
    return ScriptCalls::member(env_, object, name);
}

vm::Atom ClipScript::numbered(const char* prefix, int32_t number) const
{
    return get((prefix + std::to_string(number)).c_str());
}

void ClipScript::set(vm::Atom object, const char* name, vm::Atom value) const
{
    ScriptCalls::setMember(env_, object, name, value);
}

vm::Atom ClipScript::call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments) const
{
    return ScriptCalls::call(env_, object, name, arguments);
}

vm::Atom ClipScript::method(const char* name) const
{
    return ScriptCalls::boundMethod(env_, self_, name);
}

vm::Atom ClipScript::text(const char* value) const
{
    return env_->core()->internStringLatin1(value)->toAtom();
}

vm::Atom ClipScript::number(double value) const
{
    return env_->core()->doubleToAtom(value);
}

double ClipScript::toNumber(vm::Atom value) const
{
    return env_->core()->atomToNumber(value);
}

void ClipScript::stop() const
{
    call(atom(), "stop");
}

void ClipScript::gotoAndStop(int32_t frame) const
{
    call(atom(), "gotoAndStop", {vm::integerAtom(frame)});
}

void ClipScript::gotoAndStop(const char* label) const
{
    call(atom(), "gotoAndStop", {text(label)});
}

void ClipScript::gotoAndPlay(int32_t frame) const
{
    call(atom(), "gotoAndPlay", {vm::integerAtom(frame)});
}

void ClipScript::gotoAndPlay(const char* label) const
{
    call(atom(), "gotoAndPlay", {text(label)});
}

void ClipScript::playLater(const char* label, int32_t delayMs) const
{
    vm::Atom arguments[1] = {text(label)};
    ScriptCalls::setTimeout(env_, get("gotoAndPlay"), delayMs, arguments, 1);
}

int32_t ClipScript::currentFrame(vm::MethodEnv* env, vm::Atom clip)
{
    return int32_t(env->core()->atomToNumber(ScriptCalls::member(env, clip, "currentFrame")));
}

vm::Atom ClipScript::document() const
{
    return get("root");
}

vm::Atom ClipScript::parent() const
{
    return get("parent");
}

bool ClipScript::flag(const char* name) const
{
    return get(document(), name) == vm::kTrueAtom;
}

void ClipScript::setFlag(const char* name) const
{
    set(document(), name, vm::kTrueAtom);
}

void ClipScript::lockInput(vm::Atom owner) const
{
    call(owner, "DisabledFunc");
}

void ClipScript::unlockInput(vm::Atom owner) const
{
    call(owner, "EnabledFunc");
}

void ClipScript::show(vm::Atom object, bool visible) const
{
    set(object, "visible", visible ? vm::kTrueAtom : vm::kFalseAtom);
}

void ClipScript::buttonMode(vm::Atom object, bool on) const
{
    set(object, "buttonMode", on ? vm::kTrueAtom : vm::kFalseAtom);
}

void ClipScript::untab(vm::Atom object) const
{
    ScriptCalls::untab(env_, object);
}

void ClipScript::arm(vm::Atom object, const char* handler, const char* type) const
{
    buttonMode(object, true);
    listen(object, type, method(handler));
}

void ClipScript::disarm(vm::Atom object, const char* handler, const char* type) const
{
    buttonMode(object, false);
    unlisten(object, type, method(handler));
}

void ClipScript::listen(vm::Atom object, const char* type, vm::Atom listener) const
{
    ScriptCalls::listen(env_, object, type, listener);
}

void ClipScript::unlisten(vm::Atom object, const char* type, vm::Atom listener) const
{
    call(object, "removeEventListener", {text(type), listener});
}

void ClipScript::offer(const PickUp& item) const
{
    const vm::Atom child = get(item.child);
    if (flag(item.takenFlag))
        show(child, false);
    else
        arm(child, item.handler);
}

void ClipScript::take(const PickUp& item) const
{
    setFlag(item.takenFlag);
    const vm::Atom child = get(item.child);
    buttonMode(child, false);
    show(child, false);
    unlisten(child, "click", method(item.handler));
    call(document(), "subtakeInv", {vm::integerAtom(item.inventoryNumber)});
}

void ClipScript::requestInterstitialLater() const
{
    vm::AotFrame frame(env_);
    const vm::Atom ads = call(ScriptCalls::gameClass(frame, GameBlock::ClassName::AdIosUtil), "getInstance");
    call(ScriptCalls::gameClass(frame, GameBlock::ClassName::Delay), "doIt",
         {vm::integerAtom(kInterstitialDelayMs), get(ads, "showInterstitialAd")});
}

void ClipScript::callService(uint32_t className, const char* name) const
{
    vm::AotFrame frame(env_);
    call(ScriptCalls::gameClass(frame, className), name);
}

void ClipScript::trace(vm::Atom value) const
{
    ScriptCalls::trace(env_, self_, {value});
}

} // namespace game
