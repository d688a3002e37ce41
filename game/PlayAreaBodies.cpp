// The document's way through the house: the input lock, the hot spots that open close-up views and
// the arrows that step between rooms and back out of a view, all through one timed transition.
#include "GameAdsBodies.h"

#include "game/ScriptCalls.h"
#include "game/ScriptObject.h"

#include "vm/core/String.h"
#include "vm/objects/VMObject.h"

#include <string>
#include <string_view>

namespace game::gameAds {

namespace {

// The overlay is shown at the tap; the new frame is entered this much later, on the player's timer.
constexpr double kTransitionMs = 200;

struct Step
{
    std::string_view from;
    const char* to;
};

constexpr Step kRight[] = {{"main", "f1"}, {"f1", "f2"}, {"f2", "f3"}, {"f3", "f4"}, {"f4", "f5"}, {"f5", "f6"}};
constexpr Step kLeft[] = {{"f1", "main"}, {"f2", "f1"}, {"f3", "f2"}, {"f4", "f3"}, {"f5", "f4"}, {"f6", "f5"}};
// Every close-up view back to the room whose hot spot opens it.
constexpr Step kDown[] = {
    {"f17", "main"}, {"f21", "main"}, {"f27", "main"}, {"f30", "main"},
    {"f14", "f1"},   {"f32", "f1"},   {"f35", "f1"},   {"f19", "f1"},   {"f29", "f1"},
    {"f12", "f2"},   {"f36", "f2"},   {"f39", "f2"},   {"f42", "f2"},   {"f28", "f2"},   {"f40", "f2"},
    {"f13", "f3"},   {"f43", "f3"},   {"f34", "f3"},   {"f15", "f3"},   {"f37", "f3"},
    {"f10", "f4"},   {"f23", "f4"},
    {"f11", "f5"},   {"f9", "f5"},    {"f25", "f5"},   {"f24", "f5"},   {"f22", "f5"},   {"f18", "f5"},
    {"f26", "f6"},   {"f8", "f6"},    {"f41", "f6"},   {"f16", "f6"},   {"f31", "f6"},   {"f38", "f6"},
};

// Locks input, shows the overlay and opens the frame of the label once the transition's time has
// passed. The timer holds the document; nothing cancels it.
void beginTransition(vm::VMObject* self, vm::MethodEnv* env, const char* label)
{
    const ScriptObject document(env, self);
    Bodies::Ads_DisabledFunc(self, env);
    document["BlackTween"].show(true);
    ScriptCalls::setTimeout(env, ScriptCalls::boundMethod(env, self, "endTransition"), kTransitionMs, {document.textAtom(label)});
}

template <size_t N>
void step(vm::VMObject* self, vm::MethodEnv* env, const Step (&table)[N])
{
    const std::string label = ScriptObject(env, self).currentLabel();
    for (const Step& entry : table) {
        if (entry.from == label) {
            beginTransition(self, env, entry.to);
            return;
        }
    }
}

// A hot spot answers one tap: its room's frame script arms it again on every visit.
vm::Atom openView(vm::VMObject* self, vm::MethodEnv* env, const char* clip, const char* handler, const char* label)
{
    const ScriptObject document(env, self);
    document[clip].unlisten("click", ScriptCalls::boundMethod(env, self, handler));
    beginTransition(self, env, label);
    return vm::kUndefinedAtom;
}

} // namespace

vm::Atom Bodies::Ads_DisabledFunc(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document(env, self);
    document.setFlag("mouseChildren", false);
    document.setFlag("mouseEnabled", false);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_EnabledFunc(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document(env, self);
    document.setFlag("mouseChildren", true);
    document.setFlag("mouseEnabled", true);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_endTransition(vm::VMObject* self, vm::String* label, vm::MethodEnv* env)
{
    const ScriptObject document(env, self);
    Ads_EnabledFunc(self, env);
    document["BlackTween"].gotoAndPlay(2);
    document.call("gotoAndStop", {label ? label->toAtom() : vm::kNullObjectAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_Right_btnFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    step(self, env, kRight);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_Left_btnFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    step(self, env, kLeft);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_Down_btnFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    step(self, env, kDown);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_Up_btnFun(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

#define GAME_HOT_SPOT(handler, clip, label)                                                                            \
    vm::Atom Bodies::Ads_##handler(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)                              \
    {                                                                                                                  \
        return openView(self, env, clip, #handler, label);                                                             \
    }
GAME_HOT_SPOT(mv1Fun, "mv1", "f17")
GAME_HOT_SPOT(mv2Fun, "mv2", "f21")
GAME_HOT_SPOT(mv3Fun, "mv3", "f27")
GAME_HOT_SPOT(mv4Fun, "mv4", "f30")
GAME_HOT_SPOT(mv5Fun, "mv5", "f14")
GAME_HOT_SPOT(mv6Fun, "mv6", "f32")
GAME_HOT_SPOT(mv7Fun, "mv7", "f35")
GAME_HOT_SPOT(mv8Fun, "mv8", "f19")
GAME_HOT_SPOT(mv9Fun, "mv9", "f29")
GAME_HOT_SPOT(mv10Fun, "mv10", "f12")
GAME_HOT_SPOT(mv11Fun, "mv11", "f36")
GAME_HOT_SPOT(mv12Fun, "mv12", "f39")
GAME_HOT_SPOT(mv13Fun, "mv13", "f42")
GAME_HOT_SPOT(mv14Fun, "mv14", "f28")
GAME_HOT_SPOT(mv15Fun, "mv15", "f40")
GAME_HOT_SPOT(mv16Fun, "mv16", "f13")
GAME_HOT_SPOT(mv17Fun, "mv17", "f43")
GAME_HOT_SPOT(mv18Fun, "mv18", "f34")
GAME_HOT_SPOT(mv19Fun, "mv19", "f15")
GAME_HOT_SPOT(mv20Fun, "mv20", "f37")
GAME_HOT_SPOT(mv21Fun, "mv21", "f10")
GAME_HOT_SPOT(mv22Fun, "mv22", "f23")
GAME_HOT_SPOT(mv24Fun, "mv24", "f11")
GAME_HOT_SPOT(fanFun, "fan1", "f24")
GAME_HOT_SPOT(mv25Fun, "mv25", "f9")
GAME_HOT_SPOT(mv26Fun, "mv26", "f22")
GAME_HOT_SPOT(mv27Fun, "mv27", "f18")
GAME_HOT_SPOT(flowerFun, "flower2", "f25")
GAME_HOT_SPOT(mv28Fun, "mv28", "f26")
GAME_HOT_SPOT(mv29Fun, "mv29", "f8")
GAME_HOT_SPOT(mv30Fun, "mv30", "f41")
GAME_HOT_SPOT(mv31Fun, "mv31", "f16")
GAME_HOT_SPOT(mv32Fun, "mv32", "f31")
GAME_HOT_SPOT(mv33Fun, "mv33", "f38")
#undef GAME_HOT_SPOT

} // namespace game::gameAds
