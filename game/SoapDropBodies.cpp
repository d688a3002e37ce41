// The soap drop behind the nine-wheel pad: eight pieces follow the finger, and only "m8" dropped on
// the lock's drop area solves it.
#include "GameBlock.h"
#include "GameSymbolsBodies.h"

#include "game/ClipScript.h"
#include "game/ScriptCalls.h"

#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"

namespace game::gameSymbols {

namespace {

constexpr int32_t kPieces = 8;
constexpr const char* kRightPiece = "m8";

} // namespace

vm::Atom Bodies::ravel_313_frame13(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.stop();
    if (clip.flag("soap_hit"))
        clip.gotoAndStop("a5");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_313_frame14(vm::VMObject* self, vm::MethodEnv* env)
{
    return ClipScript::stopFrame(self, env);
}

vm::Atom Bodies::ravel_313_frame15(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.stop();
    if (clip.flag("sopetake"))
        clip.call(clip.get("sope"), "gotoAndStop", {vm::integerAtom(2)});
    else
        clip.call(clip.atom(), "MoveFun1");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_313_MoveFun1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    for (int32_t k = 1; k <= kPieces; ++k) {
        clip.set(clip.atom(), "i", vm::integerAtom(k));
        const vm::Atom piece = clip.numbered("m", k);
        clip.set(piece, "num", vm::integerAtom(k));
        clip.set(piece, "dx", clip.get(piece, "x"));
        clip.set(piece, "dy", clip.get(piece, "y"));
        clip.arm(piece, "fun1", "mouseDown");
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_313_fun1(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    const vm::Atom piece = clip.get(event->toAtom(), "currentTarget");
    clip.set(clip.atom(), "clip", piece);
    clip.call(piece, "startDrag", {vm::kFalseAtom});
    clip.call(clip.atom(), "setChildIndex", {piece, vm::integerAtom(int32_t(clip.toNumber(clip.get("numChildren"))) - 1)});
    clip.listen(clip.get("stage"), "mouseUp", clip.method("fun2"));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_313_fun2(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    const vm::Atom piece = clip.get("clip");
    const vm::Atom stage = clip.get("stage");
    const bool over = clip.call(piece, "hitTestObject", {clip.get(clip.get("sope"), "hit")}) == vm::kTrueAtom;
    const bool right = ScriptCalls::text(env, clip.get(piece, "name")) == kRightPiece;
    clip.call(piece, "stopDrag");
    if (right && over) {
        clip.set(piece, "alpha", vm::integerAtom(0));
        clip.call(clip.get("sope"), "gotoAndStop", {vm::integerAtom(2)});
        clip.callService(GameBlock::ClassName::ShareUtil, "tryPromotion_gameing");
        clip.setFlag("sopetake");
        for (int32_t k = 1; k <= kPieces; ++k)
            clip.disarm(clip.numbered("m", k), "fun1", "mouseDown");
    } else {
        if (over)
            clip.trace(clip.get(piece, "num"));
        clip.set(piece, "x", clip.get(piece, "dx"));
        clip.set(piece, "y", clip.get(piece, "dy"));
    }
    if (!vm::atomIsNullOrUndefined(stage))
        clip.unlisten(stage, "mouseUp", clip.method("fun2"));
    return vm::kUndefinedAtom;
}

} // namespace game::gameSymbols
