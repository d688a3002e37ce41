// The interface clips of the main timeline: the ad-break pop-up and its animations, the pause
// button and the pause clip's resume button, and the more-games links.
#include "GameBlock.h"
#include "GameSymbolsBodies.h"

#include "game/ClipScript.h"
#include "game/ScriptCalls.h"
#include "game/ScriptObject.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"

namespace game::gameSymbols {

namespace {

vm::Atom documentOf(vm::VMObject* self, vm::MethodEnv* env)
{
    return ScriptCalls::member(env, self->toAtom(), "root");
}

// An ad-break animation that the pop-up's "ends" took off the display list keeps playing its
// timeline until it is collected: on its next pass it has neither document nor pop-up to act on,
// and stops instead.
bool stoppedOffTheDisplayList(vm::VMObject* self, vm::MethodEnv* env)
{
    if (!vm::atomIsNullOrUndefined(documentOf(self, env)))
        return false;
    ClipScript::stopFrame(self, env);
    return true;
}

void closePopUp(vm::VMObject* self, vm::MethodEnv* env)
{
    const vm::Atom parent = ScriptCalls::member(env, self->toAtom(), "parent");
    ScriptCalls::call(env, parent, "gotoAndStop", {env->core()->internConstantString("ends")->toAtom()});
}

vm::Atom armMoreGames(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptCalls::listen(env, self->toAtom(), "mouseDown", ScriptCalls::boundMethod(env, self, "morefun"));
    return vm::kUndefinedAtom;
}

vm::Atom openMoreGames(vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::ShareUtil), "MOREGAMES", {});
    return vm::kUndefinedAtom;
}

} // namespace

// --- The ad-break pop-up: it rests on "ends" and on the last frames of its animations ---

vm::Atom Bodies::Symbol70copy2_10_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 3, 5});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Symbol70copy2_10_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    return ClipScript::stopFrame(self, env);
}

vm::Atom Bodies::Symbol70copy2_10_frame3(vm::VMObject* self, vm::MethodEnv* env)
{
    return ClipScript::stopFrame(self, env);
}

vm::Atom Bodies::Symbol70copy2_10_frame5(vm::VMObject* self, vm::MethodEnv* env)
{
    return ClipScript::stopFrame(self, env);
}

vm::Atom Bodies::Symbol69copy3_11_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {122});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Symbol69copy3_11_frame122(vm::VMObject* self, vm::MethodEnv* env)
{
    if (stoppedOffTheDisplayList(self, env))
        return vm::kUndefinedAtom;
    const vm::Atom document = documentOf(self, env);
    if (ScriptCalls::member(env, document, "gameExitPause") != vm::kTrueAtom)
        ScriptCalls::call(env, document, "showInterstitialAd", {});
    // The countdown that the break's first tick started is replaced, never doubled.
    ScriptCalls::call(env, document, "restartCountdown", {});
    closePopUp(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Symbol1copy53_12_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {61, 64});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Symbol1copy53_12_frame61(vm::VMObject* self, vm::MethodEnv* env)
{
    if (stoppedOffTheDisplayList(self, env))
        return vm::kUndefinedAtom;
    ScriptCalls::call(env, documentOf(self, env), "showInterstitialAd", {});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Symbol1copy53_12_frame64(vm::VMObject* self, vm::MethodEnv* env)
{
    if (stoppedOffTheDisplayList(self, env))
        return vm::kUndefinedAtom;
    closePopUp(self, env);
    return vm::kUndefinedAtom;
}

// --- Pause ---

vm::Atom Bodies::ravel_139_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_139_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    return ClipScript::stopFrame(self, env);
}

vm::Atom Bodies::_2015halloween_114_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::_2015halloween_114_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const vm::Atom button = ScriptCalls::member(env, self->toAtom(), "pause_btn");
    ScriptCalls::listen(env, button, "mouseDown", ScriptCalls::member(env, documentOf(self, env), "pauseGame"));
    return vm::kUndefinedAtom;
}

// --- More-games links ---

vm::Atom Bodies::mossgable_28_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::mossgable_28_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    return armMoreGames(self, env);
}

vm::Atom Bodies::mossgable_28_morefun(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    return openMoreGames(env);
}

vm::Atom Bodies::mossgable_113_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::mossgable_113_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    return armMoreGames(self, env);
}

vm::Atom Bodies::mossgable_113_morefun(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    return openMoreGames(env);
}

} // namespace game::gameSymbols
