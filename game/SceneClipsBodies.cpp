// The symbol clips of the house that carry only frame scripts: clips that wait on a frame or go
// back to their first one, containers and views that rebuild their look from the document's
// flags, the close-ups whose parts react to a touch by themselves, the animations framed by the
// input lock, and the exit sequence.
#include "GameSymbolsBodies.h"

#include "game/ScriptCalls.h"
#include "game/ScriptObject.h"

#include "vm/objects/VMObject.h"

#include <string>

namespace game::gameSymbols {

namespace {

// The exit's last wait before the final pages.
constexpr double kExitWaitMs = 1000;

ScriptObject clipOf(vm::VMObject* self, vm::MethodEnv* env)
{
    return {env, self};
}

vm::Atom stopHere(vm::VMObject* self, vm::MethodEnv* env)
{
    clipOf(self, env).stop();
    return vm::kUndefinedAtom;
}

// Back to frame 1, whose script stops the clip there.
vm::Atom backToStart(vm::VMObject* self, vm::MethodEnv* env)
{
    clipOf(self, env).gotoAndStop(1);
    return vm::kUndefinedAtom;
}

vm::Atom stopAndGoBack(vm::VMObject* self, vm::MethodEnv* env)
{
    stopHere(self, env);
    return backToStart(self, env);
}

// The input lock of the whole game, through the document reached as the root or as the parent.
vm::Atom lockInput(const ScriptObject& document, bool locked)
{
    document.call(locked ? "DisabledFunc" : "EnabledFunc");
    return vm::kUndefinedAtom;
}

// A container's first frame: stopped, or at once in its open state when the document's flag says so.
vm::Atom restoreOpen(vm::VMObject* self, vm::MethodEnv* env, const char* openFlag, const char* openState = "a3")
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is(openFlag))
        clip.gotoAndStop(openState);
    return vm::kUndefinedAtom;
}

// A container's item frame: stopped, the item hidden once the document's flag says it was taken.
vm::Atom restoreItem(vm::VMObject* self, vm::MethodEnv* env, const char* item, const char* takenFlag, bool untab = false)
{
    const ScriptObject clip = clipOf(self, env);
    if (untab)
        clip[item].untab();
    clip.stop();
    if (clip.root().is(takenFlag))
        clip[item].show(false);
    return vm::kUndefinedAtom;
}

// A part made touchable: the button mode on and the clip's handler for CLICK.
void arm(vm::VMObject* self, vm::MethodEnv* env, const char* part, const char* handler)
{
    clipOf(self, env)[part].arm(ScriptCalls::boundMethod(env, self, handler));
}

// A part touched once: no more button mode, hidden and deaf.
void disarm(vm::VMObject* self, vm::MethodEnv* env, const char* part, const char* handler)
{
    const ScriptObject target = clipOf(self, env)[part];
    target.setFlag("buttonMode", false);
    target.show(false);
    target.unlisten("click", ScriptCalls::boundMethod(env, self, handler));
}

// Children named prefix + k shown exactly when the document's flag flagPrefix + k + "_hit" is set;
// the loop counter is the clip's own field, as the scripts keep it.
void showByFlags(vm::VMObject* self, vm::MethodEnv* env, const char* counter, const char* prefix, const char* flagPrefix, int32_t count)
{
    const ScriptObject clip = clipOf(self, env);
    const ScriptObject document = clip.root();
    for (clip.set(counter, vm::integerAtom(1)); clip.integer(counter) <= count; clip.set(counter, vm::integerAtom(clip.integer(counter) + 1))) {
        const std::string k = std::to_string(clip.integer(counter));
        clip[prefix + k].show(document.is(flagPrefix + k + "_hit"));
    }
}

} // namespace

#define GAME_CLIP(cls, ...)                                                                                            \
    vm::Atom Bodies::cls##_construct(vm::VMObject* self, vm::MethodEnv* env)                                           \
    {                                                                                                                  \
        ScriptObject::constructClip(self, env, {__VA_ARGS__});                                                         \
        return vm::kUndefinedAtom;                                                                                     \
    }
#define GAME_FRAME(cls, frame, body)                                                                                   \
    vm::Atom Bodies::cls##_frame##frame(vm::VMObject* self, vm::MethodEnv* env)                                        \
    {                                                                                                                  \
        return body(self, env);                                                                                        \
    }
#define GAME_STOP(cls, frame) GAME_FRAME(cls, frame, stopHere)
#define GAME_RESET(cls, frame) GAME_FRAME(cls, frame, backToStart)
// A clip that only rests on frame 1.
#define GAME_RESTING_CLIP(cls)                                                                                         \
    GAME_CLIP(cls, 1)                                                                                                  \
    GAME_STOP(cls, 1)

// --- Clips that wait on a frame or go back to the first ---

GAME_RESTING_CLIP(mossgable_100)
GAME_RESTING_CLIP(ravel_102)
GAME_RESTING_CLIP(ravel_145)
GAME_RESTING_CLIP(ravel_224)
GAME_RESTING_CLIP(ravel_225)
GAME_RESTING_CLIP(ravel_226)
GAME_RESTING_CLIP(ravel_227)
GAME_RESTING_CLIP(ravel_228)
GAME_RESTING_CLIP(ravel_229)
GAME_RESTING_CLIP(ravel_230)
GAME_RESTING_CLIP(ravel_231)
GAME_RESTING_CLIP(ravel_232)
GAME_RESTING_CLIP(ravel_233)
GAME_RESTING_CLIP(ravel_234)
GAME_RESTING_CLIP(ravel_235)
GAME_RESTING_CLIP(ravel_236)
GAME_RESTING_CLIP(ravel_237)
GAME_RESTING_CLIP(ravel_238)
GAME_RESTING_CLIP(ravel_239)
GAME_RESTING_CLIP(ravel_240)
GAME_RESTING_CLIP(ravel_82)
GAME_RESTING_CLIP(ravel_39)
GAME_RESTING_CLIP(ravel_59)
GAME_RESTING_CLIP(ravel_77)
GAME_RESTING_CLIP(ravel_78)
GAME_RESTING_CLIP(ravel_96)
GAME_RESTING_CLIP(ravel_319)

GAME_CLIP(ravel_122, 1, 12)
GAME_STOP(ravel_122, 1)
GAME_RESET(ravel_122, 12)

GAME_CLIP(ravel_155, 1, 3, 11)
GAME_STOP(ravel_155, 1)
GAME_STOP(ravel_155, 3)
GAME_FRAME(ravel_155, 11, stopAndGoBack)

GAME_CLIP(ravel_156, 1, 8)
GAME_STOP(ravel_156, 1)
GAME_RESET(ravel_156, 8)

GAME_CLIP(ravel_165, 1, 41)
GAME_STOP(ravel_165, 1)
GAME_STOP(ravel_165, 41)

GAME_CLIP(ravel_205, 1, 10)
GAME_STOP(ravel_205, 1)
GAME_RESET(ravel_205, 10)

GAME_CLIP(ravel_206, 1, 5)
GAME_STOP(ravel_206, 1)
GAME_RESET(ravel_206, 5)

GAME_CLIP(ravel_246, 1, 11)
GAME_STOP(ravel_246, 1)
GAME_RESET(ravel_246, 11)

GAME_CLIP(ravel_269, 1, 11)
GAME_STOP(ravel_269, 1)
GAME_RESET(ravel_269, 11)

GAME_CLIP(ravel_51, 1, 6)
GAME_STOP(ravel_51, 1)
GAME_FRAME(ravel_51, 6, stopAndGoBack)

#define GAME_TWO_STOPS(cls)                                                                                            \
    GAME_CLIP(cls, 1, 2)                                                                                               \
    GAME_STOP(cls, 1)                                                                                                  \
    GAME_STOP(cls, 2)
GAME_TWO_STOPS(ravel_36)
GAME_TWO_STOPS(ravel_37)
GAME_TWO_STOPS(ravel_38)
GAME_TWO_STOPS(ravel_40)
GAME_TWO_STOPS(ravel_41)
GAME_TWO_STOPS(ravel_42)
GAME_TWO_STOPS(ravel_43)
GAME_TWO_STOPS(ravel_44)
#undef GAME_TWO_STOPS

// Unlocks input at the end of an animation that whoever started it locked.
GAME_CLIP(ravel_133, 1, 28, 29)
GAME_STOP(ravel_133, 1)
GAME_STOP(ravel_133, 29)

vm::Atom Bodies::ravel_133_frame28(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).root(), false);
}

// --- Touch switched off and on for a clip and its children ---

GAME_CLIP(ravel_58, 1, 11, 12)
GAME_STOP(ravel_58, 12)

vm::Atom Bodies::ravel_58_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.setFlag("mouseChildren", false);
    clip.setFlag("mouseEnabled", false);
    clip.stop();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_58_frame11(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

GAME_CLIP(ravel_61, 1)

vm::Atom Bodies::ravel_61_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.setFlag("mouseChildren", true);
    clip.setFlag("mouseEnabled", true);
    return vm::kUndefinedAtom;
}

// --- Containers and views restored from the document's flags ---

#define GAME_PAPER_BOX(cls, n)                                                                                         \
    GAME_CLIP(cls, 1, 10)                                                                                              \
    vm::Atom Bodies::cls##_frame1(vm::VMObject* self, vm::MethodEnv* env)                                              \
    {                                                                                                                  \
        return restoreOpen(self, env, "paper" #n "click");                                                             \
    }                                                                                                                  \
    vm::Atom Bodies::cls##_frame10(vm::VMObject* self, vm::MethodEnv* env)                                             \
    {                                                                                                                  \
        return restoreItem(self, env, "paper" #n, "paper" #n "_taken", true);                                          \
    }
GAME_PAPER_BOX(ravel_263, 1)
GAME_PAPER_BOX(ravel_259, 2)
GAME_PAPER_BOX(ravel_220, 3)
GAME_PAPER_BOX(ravel_242, 4)
GAME_PAPER_BOX(ravel_142, 5)
GAME_PAPER_BOX(ravel_116, 6)
GAME_PAPER_BOX(ravel_166, 7)
GAME_PAPER_BOX(ravel_168, 8)
GAME_PAPER_BOX(ravel_265, 9)
#undef GAME_PAPER_BOX

#define GAME_CONTAINER(cls, openFlag, itemFrame, item, takenFlag)                                                      \
    vm::Atom Bodies::cls##_frame1(vm::VMObject* self, vm::MethodEnv* env)                                              \
    {                                                                                                                  \
        return restoreOpen(self, env, openFlag);                                                                       \
    }                                                                                                                  \
    vm::Atom Bodies::cls##_frame##itemFrame(vm::VMObject* self, vm::MethodEnv* env)                                    \
    {                                                                                                                  \
        return restoreItem(self, env, item, takenFlag);                                                                \
    }
GAME_CLIP(ravel_137, 1, 2, 12)
GAME_CONTAINER(ravel_137, "swap", 12, "battery2", "battery2_taken")
GAME_CLIP(ravel_154, 1, 16)
GAME_CONTAINER(ravel_154, "roma", 16, "soap", "soap_taken")
GAME_CLIP(ravel_204, 1, 15)
GAME_CONTAINER(ravel_204, "hand", 15, "spaner", "spaner_taken")
GAME_CLIP(ravel_244, 1, 13)
GAME_CONTAINER(ravel_244, "num5813", 13, "secrer", "secrer_taken")
GAME_CLIP(ravel_267, 1, 13)
GAME_CONTAINER(ravel_267, "num13511", 13, "battery1", "battery1_taken")
#undef GAME_CONTAINER

vm::Atom Bodies::ravel_137_frame2(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

GAME_CLIP(ravel_136, 1, 2)

vm::Atom Bodies::ravel_136_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    return restoreOpen(self, env, "pillow1_hit");
}

vm::Atom Bodies::ravel_136_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    return restoreItem(self, env, "flim", "flim_taken", true);
}

GAME_CLIP(ravel_170, 1, 82)
GAME_STOP(ravel_170, 82)

vm::Atom Bodies::ravel_170_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    return restoreOpen(self, env, "remote_hit");
}

GAME_CLIP(ravel_132, 1)

vm::Atom Bodies::ravel_132_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("secrer_hit"))
        clip.gotoAndStop(2);
    return vm::kUndefinedAtom;
}

GAME_CLIP(ravel_182, 1, 13, 14, 15)
GAME_STOP(ravel_182, 14)

vm::Atom Bodies::ravel_182_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    return restoreOpen(self, env, "ten");
}

vm::Atom Bodies::ravel_182_frame13(vm::VMObject* self, vm::MethodEnv* env)
{
    return restoreOpen(self, env, "soap_hit", "a5");
}

vm::Atom Bodies::ravel_182_frame15(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("sopetake"))
        clip["sope"].gotoAndStop(2);
    return vm::kUndefinedAtom;
}

GAME_CLIP(ravel_252, 1, 15)

vm::Atom Bodies::ravel_252_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("doll_hit"))
        clip.gotoAndStop("a3");
    else
        showByFlags(self, env, "j", "d", "doll", 4);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_252_frame15(vm::VMObject* self, vm::MethodEnv* env)
{
    return restoreItem(self, env, "remote", "remote_taken");
}

GAME_CLIP(ravel_35, 1, 2, 8, 9)
GAME_STOP(ravel_35, 9)

// The board in the room: each paper placed or its slot empty.
vm::Atom Bodies::ravel_35_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    const ScriptObject document = clip.root();
    if (document.is("paper_hit")) {
        clip.gotoAndStop("a3");
        return vm::kUndefinedAtom;
    }
    for (clip.set("jj", vm::integerAtom(1)); clip.integer("jj") <= 9; clip.set("jj", vm::integerAtom(clip.integer("jj") + 1))) {
        const std::string k = std::to_string(clip.integer("jj"));
        clip["d" + k].gotoAndStop(document.is("paper" + k + "_hit") ? 1 : 2);
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_35_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).parent(), true);
}

vm::Atom Bodies::ravel_35_frame8(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).parent(), false);
}

GAME_CLIP(ravel_46, 1, 13)

vm::Atom Bodies::ravel_46_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("doll"))
        clip.gotoAndStop("a3");
    clip.stop();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_46_frame13(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    const ScriptObject document = clip.root();
    for (int32_t k = 1; k <= 4; ++k) {
        const std::string n = std::to_string(k);
        if (document.is("doll" + n + "_taken"))
            clip["doll" + n].show(false);
    }
    return vm::kUndefinedAtom;
}

// --- Animations framed by the input lock ---

GAME_CLIP(ravel_306, 1, 2, 81, 82)
GAME_STOP(ravel_306, 82)

vm::Atom Bodies::ravel_306_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    restoreOpen(self, env, "remote_hit");
    return stopHere(self, env);
}

vm::Atom Bodies::ravel_306_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).parent(), true);
}

vm::Atom Bodies::ravel_306_frame81(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).parent(), false);
}

GAME_CLIP(ravel_309, 1, 2, 40, 41)
GAME_STOP(ravel_309, 1)
GAME_FRAME(ravel_309, 41, stopAndGoBack)

vm::Atom Bodies::ravel_309_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).root(), true);
}

// The lens has been read: input back, then the document ends the lens's use.
vm::Atom Bodies::ravel_309_frame40(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = clipOf(self, env).root();
    lockInput(document, false);
    document.call("lensfun");
    return vm::kUndefinedAtom;
}

// --- Close-ups whose parts react by themselves ---

// The remote control: cover, battery compartment, power button, working remote.
GAME_CLIP(ravel_106, 1, 2, 3, 4)

vm::Atom Bodies::ravel_106_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("remoteclick"))
        clip.gotoAndStop(2);
    else
        arm(self, env, "remote1", "mcremotee");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_106_mcremotee(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.gotoAndStop(2);
    clip.root().setFlag("remoteclick", true);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_106_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("battery_hit"))
        clip.gotoAndStop(3);
    else
        showByFlags(self, env, "j", "b", "battery", 2);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_106_frame3(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("remoteclick1"))
        clip.gotoAndStop(4);
    else
        arm(self, env, "rr", "mcremotee1");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_106_mcremotee1(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.gotoAndStop(4);
    clip.root().setFlag("remoteclick1", true);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_106_frame4(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("remote2_taken"))
        clip["remote2"].show(false);
    else
        arm(self, env, "remote2", "remote2Fun");
    return vm::kUndefinedAtom;
}

// The working remote replaces the first one in the strip.
vm::Atom Bodies::ravel_106_remote2Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScriptObject document = clipOf(self, env).root();
    document.setFlag("remote2_taken", true);
    disarm(self, env, "remote2", "remote2Fun");
    document.call("remotefun");
    document.call("subtakeInv", {vm::integerAtom(24)});
    return vm::kUndefinedAtom;
}

// The floating picture: on the remote's frame it shows the remote as far as it has been opened.
GAME_CLIP(ravel_112, 1, 16)
GAME_STOP(ravel_112, 1)

vm::Atom Bodies::ravel_112_frame16(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    const ScriptObject document = clip.root();
    const ScriptObject remote = clip["md16"];
    if (document.is("remoteclick1")) {
        remote.gotoAndStop(3);
        return vm::kUndefinedAtom;
    }
    ScriptCalls::trace(env, self, {document.get("remoteclick")});
    if (document.is("remoteclick")) {
        remote.gotoAndStop(2);
        remote["b1"].show(document.is("battery1_hit"));
        remote["b2"].show(document.is("battery2_hit"));
    }
    return vm::kUndefinedAtom;
}

GAME_CLIP(ravel_202, 1, 2)
GAME_STOP(ravel_202, 1)

vm::Atom Bodies::ravel_202_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("key_taken"))
        clip["key"].show(false);
    else
        arm(self, env, "key", "keyFun");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_202_keyFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScriptObject document = clipOf(self, env).root();
    document.setFlag("key_taken", true);
    disarm(self, env, "key", "keyFun");
    document.call("subtakeInv", {vm::integerAtom(23)});
    return vm::kUndefinedAtom;
}

// The camera: its one touch develops the photo under the input lock. The listener stays; the
// lock keeps further touches out.
GAME_CLIP(ravel_109, 1, 2, 19, 20)
GAME_STOP(ravel_109, 20)

vm::Atom Bodies::ravel_109_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("camaraclick")) {
        clip.gotoAndStop("a3");
        return vm::kUndefinedAtom;
    }
    const ScriptObject camera = clip["cam"];
    camera.listen("click", ScriptCalls::boundMethod(env, self, "mccam"));
    camera.setFlag("buttonMode", false);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_109_mccam(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.gotoAndPlay(2);
    clip.root().setFlag("camaraclick", true);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_109_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).root(), true);
}

vm::Atom Bodies::ravel_109_frame19(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).root(), false);
}

// The switch box: wired, then switched on under the input lock.
GAME_CLIP(ravel_144, 1, 5, 6, 149, 150)
GAME_STOP(ravel_144, 150)

vm::Atom Bodies::ravel_144_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    return restoreOpen(self, env, "wire_hit", "a4");
}

vm::Atom Bodies::ravel_144_frame5(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    if (clip.root().is("switchon"))
        clip.gotoAndStop("a3");
    else
        arm(self, env, "ss", "mcfr");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_144_mcfr(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.root().setFlag("switchon", true);
    clip.gotoAndPlay("a2");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_144_frame6(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).root(), true);
}

vm::Atom Bodies::ravel_144_frame149(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).root(), false);
}

// --- The exit ---

GAME_CLIP(ravel_217, 1, 2, 34, 35)
GAME_STOP(ravel_217, 1)

// The play screen shuts down: input, arrows, the ad-break countdown and the play listeners.
vm::Atom Bodies::ravel_217_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = clipOf(self, env).root();
    lockInput(document, true);
    for (const char* arrow : {"Right_btn", "Left_btn", "Down_btn"})
        document[arrow].show(false);
    ScriptCalls::clearInterval(env, uint32_t(document.number("tInt")));
    document.call("allremovedfuns");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_217_frame34(vm::VMObject* self, vm::MethodEnv* env)
{
    return lockInput(clipOf(self, env).root(), false);
}

// The timer holds the document's own gotoAndStop, not the clip: the final pages come even when
// the clip has left the display list meanwhile.
vm::Atom Bodies::ravel_217_frame35(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject clip = clipOf(self, env);
    clip.stop();
    const ScriptObject document = clip.root();
    ScriptCalls::setTimeout(env, document.method("gotoAndStop"), kExitWaitMs, {document.textAtom("finalpages")});
    return vm::kUndefinedAtom;
}

#undef GAME_RESTING_CLIP
#undef GAME_RESET
#undef GAME_STOP
#undef GAME_FRAME
#undef GAME_CLIP

} // namespace game::gameSymbols
