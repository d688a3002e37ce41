// The document's inventory and item use: the pick-up flight into the strip, the strip's layout,
// pressing and dragging an item, the drop rules, the flight back after a miss, the item panel,
// the settling time after a drop and the teardown at the end of the game.
#include "GameAdsBodies.h"
#include "GameBlock.h"

#include "game/ScriptCalls.h"
#include "game/ScriptObject.h"
#include "game/lib/tween/TweenScript.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

namespace game::gameAds {

namespace {

// Where the floating picture rests, and where used or consumed items are parked.
constexpr double kParkedRight = 1500, kParkedLeft = -500;
constexpr double kNewItemY = 74.2;
constexpr double kSettleAfterHitMs = 300, kSettleAfterMissMs = 100;
constexpr int32_t kRemote = 16, kFilm = 11;

ScriptObject documentOf(vm::VMObject* self, vm::MethodEnv* env)
{
    return {env, self};
}

ScriptObject itemClip(const ScriptObject& document, int32_t n)
{
    return document["pannals"]["content"]["md" + std::to_string(n)];
}

void playButtonSound(vm::VMObject* self, vm::MethodEnv* env)
{
    documentOf(self, env).call("playSound", {documentOf(self, env).textAtom("Button")});
}

// A tween of the library on the clip: FullTween.to or QuickTween.to, with the properties given and,
// when named, a method of the document called with the clip at the end.
struct TweenTo
{
    double seconds;
    std::initializer_list<std::pair<const char*, double>> properties;
    // One bezier point, the end of the path, when set.
    const std::pair<double, double>* pathEnd = nullptr;
    bool sineIn = false;
    const char* onComplete = nullptr;
    bool passClip = true;
};

void tween(vm::VMObject* self, vm::MethodEnv* env, uint32_t tweenClass, const ScriptObject& clip, const TweenTo& how)
{
    TweenScript script(env);
    vm::VMObject* vars = script.newObject();
    const vm::Atom varsAtom = vars->toAtom();
    for (const auto& [name, value] : how.properties)
        script.setProp(varsAtom, name, script.num(value));
    if (how.pathEnd) {
        vm::VMObject* point = script.newObject();
        script.setProp(point->toAtom(), "x", script.num(how.pathEnd->first));
        script.setProp(point->toAtom(), "y", script.num(how.pathEnd->second));
        script.setProp(varsAtom, "bezier", script.newArray({point->toAtom()})->toAtom());
    }
    if (how.sineIn)
        script.setProp(varsAtom, "ease", script.prop(script.gameClass(GameBlock::ClassName::Sine), "easeIn"));
    if (how.onComplete) {
        script.setProp(varsAtom, "onComplete", ScriptCalls::boundMethod(env, self, how.onComplete));
        if (how.passClip)
            script.setProp(varsAtom, "onCompleteParams", script.newArray({clip.atom()})->toAtom());
    }
    script.callMethod(script.gameClass(tweenClass), "to", {clip.atom(), script.num(how.seconds), varsAtom});
}

// Cuts every entry of the item's name out of the strip's list. The index grows after every step,
// removed or not, as the game always did: an entry right after a removed one is passed over.
void removeFromStrip(const ScriptObject& document, const ScriptObject& item)
{
    const std::string name = item.text("name");
    const ScriptObject list = document["array"];
    for (document.set("i", vm::integerAtom(0)); document.integer("i") <= list.integer("length") - 1;
         document.set("i", vm::integerAtom(document.integer("i") + 1))) {
        if (list[std::to_string(document.integer("i"))].text("name") == name)
            list.call("splice", {document.get("i"), vm::integerAtom(1)});
    }
}

// An item taken out of the strip by a puzzle: parked to the right, the strip laid out again.
vm::Atom takeOut(vm::VMObject* self, vm::MethodEnv* env, int32_t n)
{
    const ScriptObject document = documentOf(self, env);
    const ScriptObject item = itemClip(document, n);
    item.setNumber("x", kParkedRight);
    removeFromStrip(document, item);
    return Bodies::Ads_funloop(self, env);
}

void settleFor(vm::VMObject* self, vm::MethodEnv* env, double ms)
{
    documentOf(self, env).setFlag("abcdefgh", true);
    ScriptCalls::setTimeout(env, ScriptCalls::boundMethod(env, self, "boolabcdstru"), ms);
}

void endDrag(const ScriptObject& document, vm::VMObject* self)
{
    document["dummymovieclip"].call("stopDrag");
    document["stage"].unlisten("mouseUp", ScriptCalls::boundMethod(document.env(), self, "hitfunscheck"));
}

// The item panel opened on its remote (2) or film (3) page; the strip stays usable meanwhile.
void openPanel(const ScriptObject& document, int32_t page)
{
    document["WhiteTween"].show(true);
    document.setFlag("DragClip", true);
    document["anothermov"].show(true);
    const ScriptObject panel = document["panel"];
    panel.moveTo(523, 233);
    panel.gotoAndStop(page);
    document.setFlag("coomonboo", false);
}

bool frameIn(int32_t frame, std::initializer_list<int32_t> frames)
{
    for (int32_t candidate : frames)
        if (candidate == frame)
            return true;
    return false;
}

// The drop rules in their order: the first whose conditions hold is applied. Answers the rule's
// number, or 0 for a miss.
int32_t applyDropRule(const ScriptObject& document)
{
    const ScriptObject picture = document["dummymovieclip"];
    const int32_t item = picture.integer("id");
    const std::string view = document.currentLabel();
    const bool panelOpen = document.is("DragClip");
    auto touches = [&](const ScriptObject& area) { return !area.isNull() && picture.call("hitTestObject", {area.atom()}) == vm::kTrueAtom; };
    auto inView = [&](const char* label) { return !panelOpen && view == label; };
    const ScriptObject door = document["door"];

    for (int32_t k = 1; k <= 9; ++k) {
        if (item != k || !inView("f17") || door.isNull())
            continue;
        const ScriptObject slot = door["d" + std::to_string(k)];
        if (!slot.isNull() && slot.currentFrame() == 1 && touches(slot)) {
            document.setFlag(("paper" + std::to_string(k) + "_hit").c_str(), true);
            slot.show(true);
            return k;
        }
    }
    // The rules whose target plays its animation from frame 2 once the item is in.
    struct Opening
    {
        int32_t rule, item;
        const char* view;
        const char* area;  // a child of the door, or the door itself
        const char* flag;
        bool playsChild;
    };
    static constexpr Opening kOpenings[] = {
        {10, 10, "f19", "hit", "secrer_hit", true}, {11, 19, "f36", "hit", "wire_hit", false},
        {12, 20, "f38", nullptr, "spaner_hit", false}, {13, 23, "f4", nullptr, "key_hit", false},
    };
    for (const Opening& rule : kOpenings) {
        if (item != rule.item || !inView(rule.view) || door.isNull() || door.currentFrame() != 1)
            continue;
        const ScriptObject area = rule.area ? door[rule.area] : door;
        if (touches(area)) {
            document.setFlag(rule.flag, true);
            (rule.playsChild ? area : door).gotoAndPlay(2);
            return rule.rule;
        }
    }
    if (item == 22 && inView("f43") && !door.isNull() && door.currentLabel() == "a3" && touches(door)) {
        document.setFlag("soap_hit", true);
        door.gotoAndStop("a5");
        return 14;
    }
    if (item == 21 && inView("f39") && !door.isNull() && door.currentFrame() == 1 && touches(door)) {
        document.setFlag("lens_hit", true);
        door.gotoAndPlay(2);
        return 15;
    }
    for (int32_t k = 1; k <= 4; ++k) {
        if (item != 11 + k || !inView("f22") || door.isNull())
            continue;
        const ScriptObject doll = door["d" + std::to_string(k)];
        if (!doll.isNull() && !doll.is("visible") && touches(door["h" + std::to_string(k)])) {
            document.setFlag(("doll" + std::to_string(k) + "_hit").c_str(), true);
            doll.show(true);
            return 15 + k;
        }
    }
    if (item == 24 && inView("f34") && !door.isNull() && door.currentFrame() == 1 && touches(door["hit"])) {
        document.setFlag("remote_hit", true);
        door.gotoAndPlay(2);
        return 20;
    }
    // The batteries go into the remote's open compartment on the panel, whatever the view.
    for (int32_t k = 1; k <= 2; ++k) {
        if (item != 16 + k)
            continue;
        const ScriptObject panel = document["panel"];
        if (panel.currentFrame() != 2)
            continue;
        const ScriptObject remote = panel["door"];
        if (!remote.isNull() && remote.currentFrame() == 2 && touches(remote["hit"])) {
            document.setFlag(("battery" + std::to_string(k) + "_hit").c_str(), true);
            remote["b" + std::to_string(k)].show(true);
            return 20 + k;
        }
    }
    return 0;
}

bool allSet(const ScriptObject& document, const char* prefix, int32_t count)
{
    for (int32_t k = 1; k <= count; ++k)
        if (!document.is(prefix + std::to_string(k) + "_hit"))
            return false;
    return true;
}

} // namespace

// --- Inventory ---

vm::Atom Bodies::Ads_inventrys(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    const vm::Atom press = ScriptCalls::boundMethod(env, self, "pannalscontentclicks");
    for (document.set("i", vm::integerAtom(1)); document.integer("i") <= document.integer("total");
         document.set("i", vm::integerAtom(document.integer("i") + 1))) {
        const ScriptObject item = itemClip(document, document.integer("i"));
        item.untab();
        item.set("id", document.get("i"));
        item.listen("mouseDown", press);
    }
    document["panel"]["btn"].listen("mouseDown", ScriptCalls::boundMethod(env, self, "btncloserfuns"));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_subtakeInv(vm::VMObject* self, int32_t n, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    playButtonSound(self, env);
    const ScriptObject item = itemClip(document, n);
    document["array"].call("unshift", {item.atom()});
    item.setNumber("y", kNewItemY);
    const ScriptObject called = document["called"];
    called.gotoAndStop(n);
    called.moveTo(document.number("mouseX"), document.number("mouseY"));
    called.setNumber("alpha", 1);
    Ads_DisabledFunc(self, env);
    static constexpr std::pair<double, double> kNearTheMiddle {450, 217};
    tween(self, env, GameBlock::ClassName::FullTween, called,
          {.seconds = 0.4, .properties = {{"scaleX", 3}, {"scaleY", 3}}, .pathEnd = &kNearTheMiddle, .onComplete = "zoomfun1"});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_zoomfun1(vm::VMObject* self, vm::VMObject* mc, vm::MethodEnv* env)
{
    Ads_DisabledFunc(self, env);
    tween(self, env, GameBlock::ClassName::FullTween, ScriptObject(env, mc),
          {.seconds = 0.2, .properties = {{"scaleX", 1}, {"scaleY", 1}}, .onComplete = "zoomfun2"});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_zoomfun2(vm::VMObject* self, vm::VMObject* mc, vm::MethodEnv* env)
{
    Ads_DisabledFunc(self, env);
    static constexpr std::pair<double, double> kFirstPlace {40, 110};
    tween(self, env, GameBlock::ClassName::FullTween, ScriptObject(env, mc),
          {.seconds = 0.2, .properties = {}, .pathEnd = &kFirstPlace, .sineIn = true, .onComplete = "forloop2"});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_forloop2(vm::VMObject* self, vm::VMObject* mc, vm::MethodEnv* env)
{
    Ads_EnabledFunc(self, env);
    ScriptObject(env, mc).setNumber("x", kParkedLeft);
    return Ads_funloop(self, env);
}

vm::Atom Bodies::Ads_funloop(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    const ScriptObject list = document["array"];
    const ScriptObject anchors = document["pannals"]["content"];
    for (document.set("a", vm::integerAtom(0)); document.integer("a") <= list.integer("length") - 1;
         document.set("a", vm::integerAtom(document.integer("a") + 1))) {
        const int32_t place = document.integer("a");
        const ScriptObject item = list[std::to_string(place)];
        const ScriptObject anchor = anchors["nn" + std::to_string(place)];
        item.setNumber("x", anchor.number("x"));
        tween(self, env, GameBlock::ClassName::QuickTween, item, {.seconds = 0.5, .properties = {{"y", anchor.number("y")}}});
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_coomonremo(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    playButtonSound(self, env);
    ScriptCalls::showPointer(env, true);
    document["dummymovieclip"].setNumber("x", kParkedRight);
    endDrag(document, self);
    document.setFlag("coomonboo", false);
    const ScriptObject used = document["anothermov"];
    removeFromStrip(document, used);
    used.setNumber("x", kParkedLeft);
    return Ads_funloop(self, env);
}

vm::Atom Bodies::Ads_flimfun(vm::VMObject* self, vm::MethodEnv* env)
{
    return takeOut(self, env, kFilm);
}

vm::Atom Bodies::Ads_remotefun(vm::VMObject* self, vm::MethodEnv* env)
{
    return takeOut(self, env, kRemote);
}

vm::Atom Bodies::Ads_obj21TakeFun(vm::VMObject* self, vm::MethodEnv* env)
{
    return takeOut(self, env, 21);
}

vm::Atom Bodies::Ads_lensfun(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    if (!document.is("roma"))
        return Ads_allhidefun(self, env);
    Ads_obj21TakeFun(self, env);
    document.setFlag("coomonboo", false);
    return Ads_EnabledFunc(self, env);
}

vm::Atom Bodies::Ads_showobjects(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    document["called"].setNumber("x", kParkedRight);
    for (int32_t n = 1; n <= document.integer("total"); ++n)
        itemClip(document, n).show(true);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_allremovedfuns(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    ScriptCalls::clearInterval(env, uint32_t(document.number("gid")));
    for (const char* arrow : {"Right_btn", "Left_btn", "Up_btn", "Down_btn"})
        document[arrow].unlisten("mouseDown", ScriptCalls::boundMethod(env, self, (std::string(arrow) + "Fun").c_str()));
    document["pause_btn"].unlisten("mouseDown", ScriptCalls::boundMethod(env, self, "pauseGame"));
    const vm::Atom press = ScriptCalls::boundMethod(env, self, "pannalscontentclicks");
    for (document.set("i", vm::integerAtom(1)); document.integer("i") <= document.integer("total");
         document.set("i", vm::integerAtom(document.integer("i") + 1))) {
        const ScriptObject item = itemClip(document, document.integer("i"));
        item.setFlag("buttonMode", false);
        item.unlisten("mouseDown", press);
    }
    document["stage"].unlisten("mouseUp", ScriptCalls::boundMethod(env, self, "hitfunscheck"));
    return vm::kUndefinedAtom;
}

// --- Item use ---

vm::Atom Bodies::Ads_pannalscontentclicks(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    playButtonSound(self, env);
    if (document.is("coomonboo"))
        return vm::kUndefinedAtom;
    document.setFlag("coomonboo", true);
    const ScriptObject pressed = ScriptObject(env, event)["currentTarget"];
    const std::string name = pressed.text("name");
    const int32_t item = name.size() > 2 ? std::atoi(name.c_str() + 2) : 0;
    document.set("ans", vm::integerAtom(item));
    document.set("anothermov", pressed.atom());
    const ScriptObject called = document["called"];
    document.set("dummymovieclip", called.atom());
    called.set("id", pressed.get("id"));
    called.gotoAndStop(item);
    ScriptCalls::trace(env, self, {ScriptCalls::stringAtom(env, "dummymovieclip" + called.text("id"))});
    document.set("valx", vm::integerAtom(document.integer("mouseX")));
    document.set("valy", vm::integerAtom(document.integer("mouseY")));

    const int32_t page = document["panel"].currentFrame();
    if (item == kRemote && !frameIn(page, {3, 4, 5, 6, 7})) {
        openPanel(document, 2);
        return vm::kUndefinedAtom;
    }
    if (item == kFilm && !frameIn(page, {2, 4, 5, 6, 7})) {
        openPanel(document, 3);
        return vm::kUndefinedAtom;
    }
    document["anothermov"].show(false);
    ScriptCalls::showPointer(env, false);
    called.setNumber("alpha", 1);
    called.call("startDrag", {vm::kTrueAtom});
    document["stage"].listen("mouseUp", ScriptCalls::boundMethod(env, self, "hitfunscheck"));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_btncloserfuns(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    document["WhiteTween"].show(false);
    const ScriptObject panel = document["panel"];
    if (panel.currentFrame() == 3 && document.is("camaraclick"))
        itemClip(document, kFilm).gotoAndStop(2);
    if (panel.currentFrame() == 2) {
        const ScriptObject remote = itemClip(document, kRemote);
        if (document.is("remoteclick1")) {
            remote.gotoAndStop(3);
        } else if (document.is("remoteclick")) {
            remote.gotoAndStop(2);
            remote["b1"].show(document.is("battery1_hit"));
            remote["b2"].show(document.is("battery2_hit"));
        }
    }
    document.setFlag("DragClip", false);
    panel.moveTo(kParkedRight, 230);
    panel.gotoAndStop(1);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_hitfunscheck(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    // A release while the last drop settles is no drop, but it still ends the drag: the picture
    // goes back instead of staying on the pointer with nothing to let it go.
    if (document.is("abcdefgh"))
        return Ads_allhidefun(self, env);
    const int32_t rule = applyDropRule(document);
    if (rule == 0) {
        Ads_allhidefun(self, env);
        settleFor(self, env, kSettleAfterMissMs);
        return vm::kUndefinedAtom;
    }
    if (rule == 15) {
        // The lens stays in the strip and in use: the view's animation ends its use by lensfun.
        ScriptCalls::showPointer(env, true);
        document.setFlag("abcdefgh", true);
        document["dummymovieclip"].call("stopDrag");
        document["dummymovieclip"].setNumber("alpha", 0);
        document["stage"].unlisten("mouseUp", ScriptCalls::boundMethod(env, self, "hitfunscheck"));
        ScriptCalls::setTimeout(env, ScriptCalls::boundMethod(env, self, "boolabcdstru"), kSettleAfterHitMs);
        return vm::kUndefinedAtom;
    }
    Ads_coomonremo(self, env);
    settleFor(self, env, kSettleAfterHitMs);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_allhidefun(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    ScriptCalls::showPointer(env, true);
    endDrag(document, self);
    const std::pair<double, double> start {document.number("valx"), document.number("valy")};
    tween(self, env, GameBlock::ClassName::FullTween, document["called"],
          {.seconds = 0.3, .properties = {}, .pathEnd = &start, .sineIn = true, .onComplete = "showobjects", .passClip = false});
    document.setFlag("coomonboo", false);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_boolabcdstru(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScriptObject document = documentOf(self, env);
    document.setFlag("abcdefgh", false);
    const std::string view = document.currentLabel();
    if (view == "f17" && allSet(document, "paper", 9)) {
        document.setFlag("paper_hit", true);
        document["door"].gotoAndPlay(2);
    }
    if (view == "f22" && allSet(document, "doll", 4)) {
        document.setFlag("doll_hit", true);
        document["door"].gotoAndPlay(2);
    }
    const ScriptObject panel = document["panel"];
    if (panel.currentFrame() == 2 && document.is("battery1_hit") && document.is("battery2_hit")) {
        document.setFlag("battery_hit", true);
        panel["door"].gotoAndStop(3);
    }
    return vm::kUndefinedAtom;
}

} // namespace game::gameAds
