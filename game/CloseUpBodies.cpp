// The close-ups whose state is all in the document's flags: the nine paper hiding places and the
// paper board, the lens cover, the pillow, the hidden object's slot and the doll shelf; and the
// inventory strip's scroll list.
#include "GameBlock.h"
#include "GameSymbolsBodies.h"

#include "game/ClipScript.h"
#include "game/ScriptCalls.h"
#include "game/ScriptObject.h"

#include "vm/objects/AotInterface.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"

#include <string>

namespace game::gameSymbols {

using PickUp = ClipScript::PickUp;

namespace {

// A paper hiding place: its opener, the flag that keeps it open, and the paper inside.
struct Paper
{
    const char* opener;
    const char* openFlag;
    const char* openerHandler;
    PickUp paper;
};

// The names carry 7 where the item is 6, and 6 where it is 7.
constexpr Paper kPapers[] = {
    {"paper_1", "paper1click", "mcpaper_1", {"paper1", "paper1_taken", "paper1Fun", 1}},
    {"paper_2", "paper2click", "mcpaper_2", {"paper2", "paper2_taken", "paper2Fun", 2}},
    {"paper_3", "paper3click", "mcpaper_3", {"paper3", "paper3_taken", "paper3Fun", 3}},
    {"paper_4", "paper4click", "mcpaper_4", {"paper4", "paper4_taken", "paper4Fun", 4}},
    {"paper_5", "paper5click", "mcpaper_5", {"paper5", "paper5_taken", "paper5Fun", 5}},
    {"paper_7", "paper7click", "mcpaper_7", {"paper7", "paper7_taken", "paper7Fun", 6}},
    {"paper_6", "paper6click", "mcpaper_6", {"paper6", "paper6_taken", "paper6Fun", 7}},
    {"paper_8", "paper8click", "mcpaper_8", {"paper8", "paper8_taken", "paper8Fun", 8}},
    {"paper_9", "paper9click", "mcpaper_9", {"paper9", "paper9_taken", "paper9Fun", 9}},
};

vm::Atom constructClip(vm::VMObject* self, vm::MethodEnv* env, std::initializer_list<int32_t> scriptedFrames)
{
    ScriptObject::constructClip(self, env, scriptedFrames);
    return vm::kUndefinedAtom;
}

// Opened before: straight to the open hiding place; else the opener waits for a tap.
vm::Atom enterPaper(vm::VMObject* self, vm::MethodEnv* env, const Paper& paper)
{
    const ClipScript clip(self, env);
    clip.stop();
    if (clip.flag(paper.openFlag))
        clip.gotoAndStop("a3");
    else
        clip.arm(clip.get(paper.opener), paper.openerHandler);
    return vm::kUndefinedAtom;
}

// The opener keeps its listener: the clip has left the frame that shows it.
vm::Atom openPaper(vm::VMObject* self, vm::MethodEnv* env, const Paper& paper)
{
    const ClipScript clip(self, env);
    clip.setFlag(paper.openFlag);
    clip.gotoAndPlay(2);
    return vm::kUndefinedAtom;
}

vm::Atom offerPaper(vm::VMObject* self, vm::MethodEnv* env, const Paper& paper)
{
    const ClipScript clip(self, env);
    clip.stop();
    clip.untab(clip.get(paper.paper.child));
    clip.offer(paper.paper);
    return vm::kUndefinedAtom;
}

vm::Atom takeItem(vm::VMObject* self, vm::MethodEnv* env, const PickUp& item)
{
    ClipScript(self, env).take(item);
    return vm::kUndefinedAtom;
}

vm::Atom offerItem(vm::VMObject* self, vm::MethodEnv* env, const PickUp& item)
{
    const ClipScript clip(self, env);
    clip.stop();
    clip.offer(item);
    return vm::kUndefinedAtom;
}

// Each place shows its paper once laid; an empty place keeps the mark the art gives it.
vm::Atom enterBoard(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript board(self, env);
    board.stop();
    if (board.flag("paper_hit")) {
        board.gotoAndStop("a3");
        return vm::kUndefinedAtom;
    }
    for (int32_t k = 1; k <= 9; ++k) {
        board.set(board.atom(), "jj", vm::integerAtom(k));
        const bool laid = board.flag("paper" + std::to_string(k) + "_hit");
        board.show(board.numbered("d", k), laid);
        if (laid)
            board.show(board.numbered("s", k), false);
    }
    return vm::kUndefinedAtom;
}

constexpr PickUp kLens {"lens", "lens_taken", "lensFun", 21};
constexpr PickUp kFilm {"flim", "flim_taken", "flimFun", 11};
constexpr PickUp kRemote {"remote", "remote_taken", "remoteFun", 16};

} // namespace

// --- Paper hiding places ---

vm::Atom Bodies::ravel_278_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_278_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPaper(self, env, kPapers[0]); }
vm::Atom Bodies::ravel_278_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_278_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_278_frame10(vm::VMObject* self, vm::MethodEnv* env) { return offerPaper(self, env, kPapers[0]); }
vm::Atom Bodies::ravel_278_mcpaper_1(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return openPaper(self, env, kPapers[0]); }
vm::Atom Bodies::ravel_278_paper1Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kPapers[0].paper); }

vm::Atom Bodies::ravel_279_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_279_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPaper(self, env, kPapers[1]); }
vm::Atom Bodies::ravel_279_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_279_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_279_frame10(vm::VMObject* self, vm::MethodEnv* env) { return offerPaper(self, env, kPapers[1]); }
vm::Atom Bodies::ravel_279_mcpaper_2(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return openPaper(self, env, kPapers[1]); }
vm::Atom Bodies::ravel_279_paper2Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kPapers[1].paper); }

vm::Atom Bodies::ravel_280_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_280_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPaper(self, env, kPapers[2]); }
vm::Atom Bodies::ravel_280_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_280_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_280_frame10(vm::VMObject* self, vm::MethodEnv* env) { return offerPaper(self, env, kPapers[2]); }
vm::Atom Bodies::ravel_280_mcpaper_3(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return openPaper(self, env, kPapers[2]); }
vm::Atom Bodies::ravel_280_paper3Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kPapers[2].paper); }

vm::Atom Bodies::ravel_281_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_281_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPaper(self, env, kPapers[3]); }
vm::Atom Bodies::ravel_281_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_281_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_281_frame10(vm::VMObject* self, vm::MethodEnv* env) { return offerPaper(self, env, kPapers[3]); }
vm::Atom Bodies::ravel_281_mcpaper_4(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return openPaper(self, env, kPapers[3]); }
vm::Atom Bodies::ravel_281_paper4Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kPapers[3].paper); }

vm::Atom Bodies::ravel_282_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_282_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPaper(self, env, kPapers[4]); }
vm::Atom Bodies::ravel_282_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_282_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_282_frame10(vm::VMObject* self, vm::MethodEnv* env) { return offerPaper(self, env, kPapers[4]); }
vm::Atom Bodies::ravel_282_mcpaper_5(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return openPaper(self, env, kPapers[4]); }
vm::Atom Bodies::ravel_282_paper5Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kPapers[4].paper); }

vm::Atom Bodies::ravel_283_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_283_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPaper(self, env, kPapers[5]); }
vm::Atom Bodies::ravel_283_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_283_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_283_frame10(vm::VMObject* self, vm::MethodEnv* env) { return offerPaper(self, env, kPapers[5]); }
vm::Atom Bodies::ravel_283_mcpaper_7(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return openPaper(self, env, kPapers[5]); }
vm::Atom Bodies::ravel_283_paper7Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kPapers[5].paper); }

vm::Atom Bodies::ravel_284_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_284_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPaper(self, env, kPapers[6]); }
vm::Atom Bodies::ravel_284_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_284_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_284_frame10(vm::VMObject* self, vm::MethodEnv* env) { return offerPaper(self, env, kPapers[6]); }
vm::Atom Bodies::ravel_284_mcpaper_6(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return openPaper(self, env, kPapers[6]); }
vm::Atom Bodies::ravel_284_paper6Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kPapers[6].paper); }

vm::Atom Bodies::ravel_285_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_285_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPaper(self, env, kPapers[7]); }
vm::Atom Bodies::ravel_285_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_285_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_285_frame10(vm::VMObject* self, vm::MethodEnv* env) { return offerPaper(self, env, kPapers[7]); }
vm::Atom Bodies::ravel_285_mcpaper_8(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return openPaper(self, env, kPapers[7]); }
vm::Atom Bodies::ravel_285_paper8Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kPapers[7].paper); }

vm::Atom Bodies::ravel_286_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_286_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPaper(self, env, kPapers[8]); }
vm::Atom Bodies::ravel_286_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_286_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_286_frame10(vm::VMObject* self, vm::MethodEnv* env) { return offerPaper(self, env, kPapers[8]); }
vm::Atom Bodies::ravel_286_mcpaper_9(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return openPaper(self, env, kPapers[8]); }
vm::Atom Bodies::ravel_286_paper9Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kPapers[8].paper); }

// --- The paper board ---

vm::Atom Bodies::ravel_287_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 9, 10}); }
vm::Atom Bodies::ravel_287_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterBoard(self, env); }
vm::Atom Bodies::ravel_287_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_287_frame9(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_287_frame10(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::stopFrame(self, env); }

// --- The lens cover: the spanner's use opens it; taking the lens invites the player to share ---

vm::Atom Bodies::ravel_276_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 75, 76}); }

vm::Atom Bodies::ravel_276_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.stop();
    if (clip.flag("spaner_hit"))
        clip.gotoAndStop("a3");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_276_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_276_frame75(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_276_frame76(vm::VMObject* self, vm::MethodEnv* env) { return offerItem(self, env, kLens); }

vm::Atom Bodies::ravel_276_lensFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.take(kLens);
    clip.callService(GameBlock::ClassName::ShareUtil, "share_only");
    return vm::kUndefinedAtom;
}

// --- The pillow over the film ---

vm::Atom Bodies::ravel_301_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2}); }

vm::Atom Bodies::ravel_301_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.stop();
    if (clip.flag("pillow1_hit"))
        clip.gotoAndStop(2);
    else
        clip.arm(clip.get("pillow"), "pillowa");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_301_pillowa(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.setFlag("pillow1_hit");
    clip.gotoAndStop(2);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_301_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.stop();
    clip.untab(clip.get(kFilm.child));
    clip.offer(kFilm);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_301_flimFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return takeItem(self, env, kFilm); }

// --- The hidden object's slot and its opening ---

vm::Atom Bodies::ravel_299_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1}); }

vm::Atom Bodies::ravel_299_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript slot(self, env);
    slot.stop();
    if (slot.flag("secrer_hit"))
        slot.gotoAndStop(2);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_300_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 28, 29}); }
vm::Atom Bodies::ravel_300_frame1(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::stopFrame(self, env); }

// The opening is a child of the slot: it reaches the document's input lock through the root.
vm::Atom Bodies::ravel_300_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.lockInput(clip.document());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_300_frame28(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.unlockInput(clip.document());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_300_frame29(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.stop();
    if (clip.flag("secrer_hit"))
        clip.call(clip.parent(), "gotoAndStop", {vm::integerAtom(2)});
    return vm::kUndefinedAtom;
}

// --- The doll shelf ---

vm::Atom Bodies::ravel_303_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1, 2, 14, 15}); }

vm::Atom Bodies::ravel_303_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript shelf(self, env);
    shelf.stop();
    if (shelf.flag("doll_hit")) {
        shelf.gotoAndStop("a3");
        return vm::kUndefinedAtom;
    }
    for (int32_t k = 1; k <= 4; ++k) {
        shelf.set(shelf.atom(), "j", vm::integerAtom(k));
        shelf.show(shelf.numbered("d", k), shelf.flag("doll" + std::to_string(k) + "_hit"));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_303_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_303_frame14(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_303_frame15(vm::VMObject* self, vm::MethodEnv* env) { return offerItem(self, env, kRemote); }

vm::Atom Bodies::ravel_303_remoteFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.take(kRemote);
    clip.requestInterstitialLater();
    return vm::kUndefinedAtom;
}

// --- The inventory strip's scroll list: a new scroll bar each time its frame runs ---

vm::Atom Bodies::ravel_65_construct(vm::VMObject* self, vm::MethodEnv* env) { return constructClip(self, env, {1}); }

vm::Atom Bodies::ravel_65_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    clip.call(clip.atom(), "Main");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_65_Main(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript clip(self, env);
    vm::AotFrame frame(env);
    const vm::Atom scrollbar = ScriptCalls::construct(ScriptCalls::gameClass(frame, GameBlock::ClassName::Scrollbar));
    clip.set(clip.atom(), "_scrollbar", scrollbar);
    clip.call(scrollbar, "init",
              {clip.get("content"), clip.get("contentMask"), clip.get("track"), clip.get("slider"), clip.number(0.5)});
    return vm::kUndefinedAtom;
}

} // namespace game::gameSymbols
