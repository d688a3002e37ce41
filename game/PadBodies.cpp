// The number pads: rows of wheels (or buttons that turn display wheels) that open their close-up
// once they show the answer and the game has come far enough; and the four-cover lock, on its own
// and in front of the four-wheel pad.
#include "GameSymbolsBodies.h"

#include "game/ClipScript.h"
#include "game/ScriptObject.h"

#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"

#include <array>
#include <initializer_list>
#include <string>

namespace game::gameSymbols {

namespace {

constexpr int32_t kOpenDelayMs = 200;

struct Pad
{
    int32_t controls;
    // The frame each control (or display, on the button pad) must rest on.
    std::array<int32_t, 9> answer;
    // The document's flags that must be true as well, up to the first null.
    std::array<const char*, 9> required;
    const char* flag;
    // The document's method called once the flag is set, if any.
    const char* thenCall;
    // Buttons d1 .. dn that each turn the display s1 .. sn of their own number.
    bool buttons;
};

const Pad kHiddenObjectPad {4, {6, 9, 2, 4}, {"paper_hit"}, "num5813", nullptr, false};
const Pad kDollPad {4, {4, 2, 5, 3}, {"camaraclick"}, "doll", "flimfun", false};
const Pad kBatteryPad {5, {2, 4, 6, 2, 2},
                       {"swap1", "alu", "fan", "fire", "clock1", "clock2", "clock3", "clock4", "flower"}, "num13511", nullptr,
                       false};
const Pad kWirePad {4, {6, 2, 4, 3}, {"remote_hit"}, "five", nullptr, false};
const Pad kSpannerPad {8, {2, 4, 5, 6, 7, 3, 8, 9}, {"switchon"}, "hand", nullptr, true};
const Pad kSoapPad {7, {4, 7, 6, 2, 2, 5, 4}, {"rom", "lens_hit"}, "roma", "lensfun", false};
const Pad kPiecesPad {9, {2, 3, 4, 6, 1, 1, 5, 1, 8}, {"rom", "phone"}, "ten", nullptr, false};

struct PadClip : ClipScript
{
    PadClip(vm::VMObject* self, vm::MethodEnv* env, const Pad& pad) : ClipScript(self, env), pad(pad) {}

    const Pad& pad;

    // The pad's frame: opened already, or armed.
    void enter(bool stopAgain) const
    {
        stop();
        if (flag(pad.flag))
            gotoAndStop("a3");
        else
            call(atom(), "NumberFun");
        if (stopAgain)
            stop();
    }

    void arm() const
    {
        for (int32_t k = 1; k <= pad.controls; ++k) {
            const vm::Atom control = numbered("d", k);
            untab(control);
            buttonMode(control, true);
            if (pad.buttons)
                set(control, "str", vm::integerAtom(k));
            listen(control, "click", method("FunCall"));
        }
    }

    void turn(vm::VMObject* event) const
    {
        const vm::Atom control = get(event->toAtom(), "currentTarget");
        set(atom(), "Fclip", control);
        if (pad.buttons) {
            call(control, "gotoAndPlay", {vm::integerAtom(2)});
            call(numbered("s", int32_t(toNumber(get(control, "str")))), "nextFrame");
        } else {
            call(control, "nextFrame");
        }
        call(atom(), "NumberFunDone");
    }

    void test() const
    {
        for (int32_t k = 1; k <= pad.controls; ++k)
            if (currentFrame(env(), numbered(pad.buttons ? "s" : "d", k)) != pad.answer[size_t(k - 1)])
                return;
        for (const char* required : pad.required)
            if (required && !flag(required))
                return;
        lockInput(parent());
        setFlag(pad.flag);
        if (pad.thenCall)
            call(document(), pad.thenCall);
        for (int32_t k = 1; k <= pad.controls; ++k)
            disarm(numbered("d", k), "FunCall");
        playLater("a2", kOpenDelayMs);
    }
};

vm::Atom enterPad(vm::VMObject* self, vm::MethodEnv* env, const Pad& pad, bool stopAgain)
{
    PadClip(self, env, pad).enter(stopAgain);
    return vm::kUndefinedAtom;
}

vm::Atom armPad(vm::VMObject* self, vm::MethodEnv* env, const Pad& pad)
{
    PadClip(self, env, pad).arm();
    return vm::kUndefinedAtom;
}

vm::Atom turnPad(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env, const Pad& pad)
{
    PadClip(self, env, pad).turn(event);
    return vm::kUndefinedAtom;
}

vm::Atom testPad(vm::VMObject* self, vm::MethodEnv* env, const Pad& pad)
{
    PadClip(self, env, pad).test();
    return vm::kUndefinedAtom;
}

using PickUp = ClipScript::PickUp;

// The frame that offers the pad's items.
vm::Atom offer(vm::VMObject* self, vm::MethodEnv* env, std::initializer_list<PickUp> items)
{
    const ClipScript clip(self, env);
    clip.stop();
    for (const PickUp& item : items)
        clip.offer(item);
    return vm::kUndefinedAtom;
}

vm::Atom take(vm::VMObject* self, vm::MethodEnv* env, const PickUp& item, bool interstitial)
{
    const ClipScript clip(self, env);
    clip.take(item);
    if (interstitial)
        clip.requestInterstitialLater();
    return vm::kUndefinedAtom;
}

// --- The four-cover lock ---

bool allCoversOpen(const ClipScript& clip)
{
    for (int32_t k = 1; k <= 4; ++k)
        if (!clip.flag("round" + std::to_string(k)))
            return false;
    return true;
}

// Covers opened before show open; the others wait for a tap. All four open: the lock's frame 2.
vm::Atom enterLock(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript lock(self, env);
    lock.stop();
    if (allCoversOpen(lock)) {
        lock.gotoAndStop(2);
        return vm::kUndefinedAtom;
    }
    for (int32_t k = 1; k <= 4; ++k) {
        lock.set(lock.atom(), "gg", vm::integerAtom(k));
        const vm::Atom cover = lock.numbered("r", k);
        lock.untab(cover);
        if (lock.flag("round" + std::to_string(k)))
            lock.call(cover, "gotoAndStop", {lock.text("a3")});
        else
            lock.arm(cover, "door_fun");
    }
    lock.stop();
    return vm::kUndefinedAtom;
}

vm::Atom openCover(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    const ClipScript lock(self, env);
    const vm::Atom cover = lock.get(event->toAtom(), "currentTarget");
    lock.set(lock.atom(), "dclip", cover);
    lock.unlisten(cover, "click", lock.method("door_fun"));
    lock.call(cover, "gotoAndPlay", {vm::integerAtom(2)});
    return vm::kUndefinedAtom;
}

vm::Atom checkCovers(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript lock(self, env);
    if (!allCoversOpen(lock))
        return vm::kUndefinedAtom;
    lock.setFlag("round_hit");
    lock.gotoAndStop(2);
    return vm::kUndefinedAtom;
}

// A cover's opening: frame 2 locks input and sets the cover's flag, frame 9 unlocks, frame 10 reports.
vm::Atom coverOpens(vm::VMObject* self, vm::MethodEnv* env, const char* flag)
{
    const ClipScript cover(self, env);
    cover.lockInput(cover.document());
    cover.setFlag(flag);
    return vm::kUndefinedAtom;
}

vm::Atom coverUnlocks(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript cover(self, env);
    cover.unlockInput(cover.document());
    return vm::kUndefinedAtom;
}

vm::Atom coverOpened(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript cover(self, env);
    cover.stop();
    if (!cover.flag("round_hit"))
        cover.call(cover.parent(), "checkfun");
    return vm::kUndefinedAtom;
}

} // namespace

// --- The hidden object's pad ---

vm::Atom Bodies::ravel_298_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 12, 13});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_298_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPad(self, env, kHiddenObjectPad, false); }
vm::Atom Bodies::ravel_298_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_298_frame12(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_298_NumberFun(vm::VMObject* self, vm::MethodEnv* env) { return armPad(self, env, kHiddenObjectPad); }
vm::Atom Bodies::ravel_298_FunCall(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    return turnPad(self, event, env, kHiddenObjectPad);
}
vm::Atom Bodies::ravel_298_NumberFunDone(vm::VMObject* self, vm::MethodEnv* env) { return testPad(self, env, kHiddenObjectPad); }

constexpr PickUp kSecrer {"secrer", "secrer_taken", "secrerFun", 10};

vm::Atom Bodies::ravel_298_frame13(vm::VMObject* self, vm::MethodEnv* env) { return offer(self, env, {kSecrer}); }
vm::Atom Bodies::ravel_298_secrerFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return take(self, env, kSecrer, true); }

// --- The dolls' pad ---

vm::Atom Bodies::ravel_302_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 12, 13});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_302_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPad(self, env, kDollPad, false); }
vm::Atom Bodies::ravel_302_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_302_frame12(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_302_NumberFun(vm::VMObject* self, vm::MethodEnv* env) { return armPad(self, env, kDollPad); }
vm::Atom Bodies::ravel_302_FunCall(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    return turnPad(self, event, env, kDollPad);
}
vm::Atom Bodies::ravel_302_NumberFunDone(vm::VMObject* self, vm::MethodEnv* env) { return testPad(self, env, kDollPad); }

constexpr PickUp kDolls[] = {{"doll1", "doll1_taken", "doll1Fun", 12}, {"doll2", "doll2_taken", "doll2Fun", 13},
                             {"doll3", "doll3_taken", "doll3Fun", 14}, {"doll4", "doll4_taken", "doll4Fun", 15}};

vm::Atom Bodies::ravel_302_frame13(vm::VMObject* self, vm::MethodEnv* env)
{
    return offer(self, env, {kDolls[0], kDolls[1], kDolls[2], kDolls[3]});
}
vm::Atom Bodies::ravel_302_doll1Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return take(self, env, kDolls[0], false); }
vm::Atom Bodies::ravel_302_doll2Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return take(self, env, kDolls[1], false); }
vm::Atom Bodies::ravel_302_doll3Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return take(self, env, kDolls[2], false); }
vm::Atom Bodies::ravel_302_doll4Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return take(self, env, kDolls[3], false); }

// --- The first battery's pad ---

vm::Atom Bodies::ravel_304_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 12, 13});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_304_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPad(self, env, kBatteryPad, false); }
vm::Atom Bodies::ravel_304_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_304_frame12(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_304_NumberFun(vm::VMObject* self, vm::MethodEnv* env) { return armPad(self, env, kBatteryPad); }
vm::Atom Bodies::ravel_304_FunCall(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    return turnPad(self, event, env, kBatteryPad);
}
vm::Atom Bodies::ravel_304_NumberFunDone(vm::VMObject* self, vm::MethodEnv* env) { return testPad(self, env, kBatteryPad); }

constexpr PickUp kBattery1 {"battery1", "battery1_taken", "battery1Fun", 17};

vm::Atom Bodies::ravel_304_frame13(vm::VMObject* self, vm::MethodEnv* env) { return offer(self, env, {kBattery1}); }
vm::Atom Bodies::ravel_304_battery1Fun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    return take(self, env, kBattery1, true);
}

// --- The lock of four covers and its covers ---

vm::Atom Bodies::ravel_119_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 14});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_119_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterLock(self, env); }

vm::Atom Bodies::ravel_119_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript lock(self, env);
    lock.stop();
    if (lock.flag("five"))
        lock.gotoAndStop("a3");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_119_frame14(vm::VMObject* self, vm::MethodEnv* env)
{
    const ClipScript lock(self, env);
    lock.stop();
    if (lock.flag("wire_taken"))
        lock.show(lock.get("wire"), false);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_119_door_fun(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env) { return openCover(self, event, env); }
vm::Atom Bodies::ravel_119_checkfun(vm::VMObject* self, vm::MethodEnv* env) { return checkCovers(self, env); }

vm::Atom Bodies::ravel_121_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 9, 10});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_121_frame1(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::stopFrame(self, env); }
vm::Atom Bodies::ravel_121_frame2(vm::VMObject* self, vm::MethodEnv* env) { return coverOpens(self, env, "round1"); }
vm::Atom Bodies::ravel_121_frame9(vm::VMObject* self, vm::MethodEnv* env) { return coverUnlocks(self, env); }
vm::Atom Bodies::ravel_121_frame10(vm::VMObject* self, vm::MethodEnv* env) { return coverOpened(self, env); }

vm::Atom Bodies::ravel_124_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 9, 10});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_124_frame1(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::stopFrame(self, env); }
vm::Atom Bodies::ravel_124_frame2(vm::VMObject* self, vm::MethodEnv* env) { return coverOpens(self, env, "round2"); }
vm::Atom Bodies::ravel_124_frame9(vm::VMObject* self, vm::MethodEnv* env) { return coverUnlocks(self, env); }
vm::Atom Bodies::ravel_124_frame10(vm::VMObject* self, vm::MethodEnv* env) { return coverOpened(self, env); }

vm::Atom Bodies::ravel_125_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 9, 10});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_125_frame1(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::stopFrame(self, env); }
vm::Atom Bodies::ravel_125_frame2(vm::VMObject* self, vm::MethodEnv* env) { return coverOpens(self, env, "round3"); }
vm::Atom Bodies::ravel_125_frame9(vm::VMObject* self, vm::MethodEnv* env) { return coverUnlocks(self, env); }
vm::Atom Bodies::ravel_125_frame10(vm::VMObject* self, vm::MethodEnv* env) { return coverOpened(self, env); }

vm::Atom Bodies::ravel_126_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 9, 10});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_126_frame1(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::stopFrame(self, env); }
vm::Atom Bodies::ravel_126_frame2(vm::VMObject* self, vm::MethodEnv* env) { return coverOpens(self, env, "round4"); }
vm::Atom Bodies::ravel_126_frame9(vm::VMObject* self, vm::MethodEnv* env) { return coverUnlocks(self, env); }
vm::Atom Bodies::ravel_126_frame10(vm::VMObject* self, vm::MethodEnv* env) { return coverOpened(self, env); }

// --- The four-wheel pad behind the covers ---

vm::Atom Bodies::ravel_307_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 3, 13, 14});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_307_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterLock(self, env); }
vm::Atom Bodies::ravel_307_frame2(vm::VMObject* self, vm::MethodEnv* env) { return enterPad(self, env, kWirePad, false); }
vm::Atom Bodies::ravel_307_frame3(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_307_frame13(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_307_NumberFun(vm::VMObject* self, vm::MethodEnv* env) { return armPad(self, env, kWirePad); }
vm::Atom Bodies::ravel_307_FunCall(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    return turnPad(self, event, env, kWirePad);
}
vm::Atom Bodies::ravel_307_NumberFunDone(vm::VMObject* self, vm::MethodEnv* env) { return testPad(self, env, kWirePad); }
vm::Atom Bodies::ravel_307_door_fun(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env) { return openCover(self, event, env); }
vm::Atom Bodies::ravel_307_checkfun(vm::VMObject* self, vm::MethodEnv* env) { return checkCovers(self, env); }

constexpr PickUp kWire {"wire", "wire_taken", "wireFun", 19};

vm::Atom Bodies::ravel_307_frame14(vm::VMObject* self, vm::MethodEnv* env) { return offer(self, env, {kWire}); }
vm::Atom Bodies::ravel_307_wireFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return take(self, env, kWire, true); }

// --- The button pad ---

vm::Atom Bodies::ravel_308_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 14, 15});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_308_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPad(self, env, kSpannerPad, true); }
vm::Atom Bodies::ravel_308_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_308_frame14(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_308_NumberFun(vm::VMObject* self, vm::MethodEnv* env) { return armPad(self, env, kSpannerPad); }
vm::Atom Bodies::ravel_308_FunCall(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    return turnPad(self, event, env, kSpannerPad);
}
vm::Atom Bodies::ravel_308_NumberFunDone(vm::VMObject* self, vm::MethodEnv* env) { return testPad(self, env, kSpannerPad); }

constexpr PickUp kSpanner {"spaner", "spaner_taken", "spanerFun", 20};

vm::Atom Bodies::ravel_308_frame15(vm::VMObject* self, vm::MethodEnv* env) { return offer(self, env, {kSpanner}); }
vm::Atom Bodies::ravel_308_spanerFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    return take(self, env, kSpanner, true);
}

// --- The seven-wheel pad ---

vm::Atom Bodies::ravel_310_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 15, 16});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_310_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPad(self, env, kSoapPad, true); }
vm::Atom Bodies::ravel_310_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_310_frame15(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_310_NumberFun(vm::VMObject* self, vm::MethodEnv* env) { return armPad(self, env, kSoapPad); }
vm::Atom Bodies::ravel_310_FunCall(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    return turnPad(self, event, env, kSoapPad);
}
vm::Atom Bodies::ravel_310_NumberFunDone(vm::VMObject* self, vm::MethodEnv* env) { return testPad(self, env, kSoapPad); }

constexpr PickUp kSoap {"soap", "soap_taken", "soapFun", 22};

vm::Atom Bodies::ravel_310_frame16(vm::VMObject* self, vm::MethodEnv* env) { return offer(self, env, {kSoap}); }
vm::Atom Bodies::ravel_310_soapFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env) { return take(self, env, kSoap, true); }

// --- The nine-wheel pad; its frames 13 to 15 hold the soap drop ---

vm::Atom Bodies::ravel_313_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptObject::constructClip(self, env, {1, 2, 12, 13, 14, 15});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ravel_313_frame1(vm::VMObject* self, vm::MethodEnv* env) { return enterPad(self, env, kPiecesPad, true); }
vm::Atom Bodies::ravel_313_frame2(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::lockInputFrame(self, env); }
vm::Atom Bodies::ravel_313_frame12(vm::VMObject* self, vm::MethodEnv* env) { return ClipScript::unlockInputFrame(self, env); }
vm::Atom Bodies::ravel_313_NumberFun(vm::VMObject* self, vm::MethodEnv* env) { return armPad(self, env, kPiecesPad); }
vm::Atom Bodies::ravel_313_FunCall(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    return turnPad(self, event, env, kPiecesPad);
}
vm::Atom Bodies::ravel_313_NumberFunDone(vm::VMObject* self, vm::MethodEnv* env) { return testPad(self, env, kPiecesPad); }

} // namespace game::gameSymbols
