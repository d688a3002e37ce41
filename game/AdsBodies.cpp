// The document class: its construction, the main timeline's pages and frame scripts, the game
// clock and pause, the timed ad break, the background pause, keys, the replay reset and the
// sample hooks.
#include "GameAdsBodies.h"
#include "GameBlock.h"
#include "PlayerApiFixtureBlock.h"

#include "game/GameSettings.h"
#include "game/ScriptCalls.h"

#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace game::gameAds {

using ApiClassId = api::PlayerApiFixtureBlock::ClassId;

namespace {

constexpr int32_t kSplashTime = 5000;
// The main timeline's frames; frame 11 alone has no script.
constexpr int32_t kFrameCount = 49;
constexpr int32_t kFrameWithoutScript = 11;
// Seconds of play between two ad breaks.
constexpr int32_t kTicksToAdBreak = 300;
// The device's BACK key.
constexpr uint32_t kBackKey = 0x1000016;

} // namespace

namespace {

// Keeps to the document's own members: by name, as the symbol clips reach them.
struct Document
{
    vm::VMObject* self;
    vm::MethodEnv* env;

    vm::Atom atom() const { return self->toAtom(); }
    vm::Atom get(const char* name) const { return ScriptCalls::member(env, atom(), name); }
    void set(const char* name, vm::Atom value) const { ScriptCalls::setMember(env, atom(), name, value); }
    bool is(const char* name) const { return get(name) == vm::kTrueAtom; }
    void setFlag(const char* name, bool value) const { set(name, value ? vm::kTrueAtom : vm::kFalseAtom); }
    // The int and uint fields hold whole numbers in range; anything else reads as 0.
    int32_t integer(const char* name) const
    {
        const double value = env->core()->atomToNumber(get(name));
        return std::isfinite(value) ? int32_t(std::clamp(value, -2147483648.0, 2147483647.0)) : 0;
    }
    double number(const char* name) const { return env->core()->atomToNumber(get(name)); }
    vm::Atom text(const char* value) const { return env->core()->internStringLatin1(value)->toAtom(); }
    vm::Atom method(const char* name) const { return ScriptCalls::boundMethod(env, self, name); }
    vm::Atom call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments = {}) const
    {
        return ScriptCalls::call(env, object, name, arguments);
    }
    vm::Atom callOwn(const char* name) const { return call(atom(), name); }
    // A member of a named instance of the main timeline.
    void setOn(const char* instance, const char* name, vm::Atom value) const
    {
        ScriptCalls::setMember(env, get(instance), name, value);
    }
    void untab(vm::Atom object) const { ScriptCalls::untab(env, object); }
    void show(const char* instance, bool visible) const { setOn(instance, "visible", visible ? vm::kTrueAtom : vm::kFalseAtom); }
    void listen(const char* instance, const char* type, const char* handler) const
    {
        ScriptCalls::listen(env, get(instance), type, method(handler));
    }
    void stop() const { callOwn("stop"); }
    void gotoAndStop(vm::Atom frame) const { call(atom(), "gotoAndStop", {frame}); }
    uint32_t interval(const char* handler) const { return ScriptCalls::setInterval(env, method(handler), 1000); }
    void clear(const char* idField) const
    {
        ScriptCalls::clearInterval(env, vm::aotTruncateToUint32(env->core()->atomToNumber(get(idField))));
    }
    void trace(vm::Atom value) const { ScriptCalls::trace(env, self, {value}); }
    vm::Atom playerClass(uint32_t id) const { return ScriptCalls::playerClass(env, id); }
    vm::Atom nativeApplication() const { return get(playerClass(ApiClassId::NativeApplication), "nativeApplication"); }
    vm::Atom get(vm::Atom object, const char* name) const { return ScriptCalls::member(env, object, name); }
    vm::Atom newArray(vm::AotFrame& frame) const { return vm::aotNewArray(&frame, 0, nullptr)->toAtom(); }
    // The ad mediation of the game services, which shows real interstitials.
    void requestInterstitial(vm::AotFrame& frame) const
    {
        const vm::Atom ads = call(ScriptCalls::gameClass(frame, GameBlock::ClassName::AdIosUtil), "getInstance");
        call(ads, "showInterstitialAd");
    }
};

// The sample hooks' log: each line goes to the console behind one prefix.
void logLines(const Document& document, std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        document.trace(ScriptCalls::stringAtom(document.env, std::string("[AdMobExample] ") + line));
}

// The game's progress, one flag per item taken, used, puzzle solved or view visited: all false at
// the start and after a replay.
constexpr const char* kItemFlags[] = {
    "secrer_taken", "paper1_taken", "paper2_taken", "paper3_taken", "paper4_taken", "paper5_taken", "paper6_taken",
    "paper7_taken", "paper8_taken", "paper9_taken", "flim_taken", "doll1_taken", "doll2_taken", "doll3_taken",
    "doll4_taken", "battery1_taken", "battery2_taken", "wire_taken", "spaner_taken", "lens_taken", "soap_taken",
    "key_taken", "remote2_taken", "remote_taken", "paper1_hit", "paper2_hit", "paper3_hit", "paper4_hit", "paper5_hit",
    "paper6_hit", "paper7_hit", "paper8_hit", "paper9_hit", "paper_hit", "secrer_hit", "pillow1_hit", "doll1_hit",
    "doll2_hit", "doll3_hit", "doll4_hit", "doll_hit", "round_hit", "wire_hit", "spaner_hit", "lens_hit", "soap_hit",
    "battery1_hit", "battery2_hit", "battery_hit", "remote_hit", "key_hit", "paper1click", "paper2click", "paper3click",
    "paper4click", "paper5click", "paper6click", "paper7click", "paper8click", "paper9click", "num5813", "doll",
    "num13511", "wire", "round1", "round2", "round3", "round4", "switchon", "hand", "two", "roma", "ten", "swap",
    "swap1", "remoteclick1", "remoteclick", "camaraclick", "sopetake", "fan", "flower", "clock1", "clock2", "clock3",
    "clock4", "fire", "alu", "rom", "phone", "five"};

// What a replay sets back, besides the item flags and the count of slots.
constexpr const char* kReplayArrays[] = {"backArray", "array", "puzzlearry", "arr", "dummyarry"};
constexpr const char* kReplayFalse[] = {"timerbool", "coomonboo", "once", "abcdefgh", "dukk", "so55"};
constexpr const char* kReplayZero[] = {"objectTaken", "timerunss", "i", "score", "j", "secgo", "a", "ans", "gesec",
                                       "subpuz", "puzmm", "conpuz", "cs4", "cs3", "cs2", "cs1", "nocha", "sub",
                                       "con", "tno", "puget"};
constexpr int32_t kInventorySlots = 24;

// A hot spot of a room: it stays inactive while every one of its flags is set.
struct HotSpot
{
    int32_t frame;
    const char* name;
    const char* handler;
    const char* disabledBy[4];
};

const HotSpot kHotSpots[] = {
    {4, "mv1", "mv1Fun", {"num5813"}},
    {4, "mv2", "mv2Fun", {"doll1_taken", "doll2_taken", "doll3_taken", "doll4_taken"}},
    {4, "mv3", "mv3Fun", {"num13511"}},
    {4, "mv4", "mv4Fun", {"num13511"}},
    {5, "mv5", "mv5Fun", {"paper6_taken"}},
    {5, "mv6", "mv6Fun", {"battery2_taken"}},
    {5, "mv7", "mv7Fun", {"wire_taken"}},
    {5, "mv8", "mv8Fun", {"flim_taken"}},
    {5, "mv9", "mv9Fun", {"num13511"}},
    {6, "mv10", "mv10Fun", {"paper5_taken"}},
    {6, "mv11", "mv11Fun", {"hand"}},
    {6, "mv12", "mv12Fun", {"roma"}},
    {6, "mv13", "mv13Fun", {"ten", "roma"}},
    {6, "mv14", "mv14Fun", {"num13511"}},
    {6, "mv15", "mv15Fun", {"soap_taken"}},
    {7, "mv16", "mv16Fun", {"paper7_taken"}},
    {7, "mv17", "mv17Fun", {"key_taken"}},
    {7, "mv18", "mv18Fun", {"five"}},
    {7, "mv19", "mv19Fun", {"paper8_taken"}},
    {7, "mv20", "mv20Fun", {"spaner_taken"}},
    {8, "mv21", "mv21Fun", {"paper3_taken"}},
    {8, "mv22", "mv22Fun", {"num13511"}},
    {9, "mv24", "mv24Fun", {"paper4_taken", "num13511"}},
    {9, "fan1", "fanFun", {"num13511"}},
    {9, "mv25", "mv25Fun", {"paper2_taken"}},
    {9, "mv26", "mv26Fun", {"remote_taken"}},
    {9, "mv27", "mv27Fun", {"secrer_taken"}},
    {9, "flower2", "flowerFun", {"num13511"}},
    {10, "mv28", "mv28Fun", {"num13511"}},
    {10, "mv29", "mv29Fun", {"paper1_taken"}},
    {10, "mv30", "mv30Fun", {"ten"}},
    {10, "mv31", "mv31Fun", {"paper9_taken"}},
    {10, "mv32", "mv32Fun", {"battery1_taken"}},
    {10, "mv33", "mv33Fun", {"lens_taken"}},
};

constexpr int32_t kFirstRoom = 4, kLastRoom = 10;

// Close-up views that record a visit.
struct VisitFlag
{
    int32_t frame;
    const char* flag;
};
constexpr VisitFlag kVisitFlags[] = {{15, "clock4"}, {28, "fan"},  {29, "flower"}, {30, "clock1"}, {31, "clock2"},
                                     {32, "clock3"}, {33, "alu"},  {34, "fire"},   {45, "phone"},  {46, "rom"}};

vm::Atom roomFrame(const Document& document, int32_t frame)
{
    document.stop();
    if (frame == kFirstRoom) {
        document.listen("rateBtn", "mouseDown", "rateBoxFun");
        document.setFlag("DragClip", false);
        document.callOwn("coomonfunscalls");
    }
    document.show("Right_btn", frame != kLastRoom);
    document.show("Left_btn", frame != kFirstRoom);
    document.show("Up_btn", false);
    document.show("Down_btn", false);
    document.listen("Right_btn", "mouseDown", "Right_btnFun");
    if (frame != kFirstRoom)
        document.listen("Left_btn", "mouseDown", "Left_btnFun");
    for (const HotSpot& spot : kHotSpots) {
        if (spot.frame != frame)
            continue;
        bool disabled = true;
        for (const char* flag : spot.disabledBy)
            disabled = disabled && (!flag || document.is(flag));
        document.setOn(spot.name, "buttonMode", disabled ? vm::kFalseAtom : vm::kTrueAtom);
        if (!disabled)
            document.listen(spot.name, "click", spot.handler);
    }
    return vm::kUndefinedAtom;
}

vm::Atom closeUpFrame(const Document& document, int32_t frame)
{
    document.stop();
    document.show("Right_btn", false);
    document.show("Left_btn", false);
    document.show("Up_btn", false);
    document.show("Down_btn", true);
    document.listen("Down_btn", "mouseDown", "Down_btnFun");
    for (const VisitFlag& visit : kVisitFlags)
        if (visit.frame == frame)
            document.setFlag(visit.flag, true);
    return vm::kUndefinedAtom;
}

// The clock's interval, started afresh: a new game or a resume never leaves two clocks running.
void restartClock(const Document& document)
{
    document.clear("gid");
    document.set("gid", vm::integerAtom(document.interval("gametimer")));
}

std::string twoDigits(int32_t value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

} // namespace

vm::Atom Bodies::Ads_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    for (auto [name, value] : {std::pair {"ONESIGNAL_APP_ID", settings::kPushAppId}, {"GCM_PROJECT_NUMBER", settings::kPushProjectNumber}}) {
        vm::Multiname multiname;
        env->toplevel()->publicName(env->core()->internStringLatin1(name), multiname);
        vm::aotInitProperty(&frame, &multiname, self->toAtom(), env->core()->internStringLatin1(value)->toAtom());
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::VMCore* core = env->core();
    auto text = [&](const char* value) { return core->internStringLatin1(value)->toAtom(); };
    ScriptCalls::setMember(env, self->toAtom(), "bta", text(settings::kBannerAdUnit));
    ScriptCalls::setMember(env, self->toAtom(), "ita", text(settings::kInterstitialAdUnit));

    const vm::Atom consts = ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts);
    auto set = [&](const char* name, vm::Atom value) { ScriptCalls::setMember(env, consts, name, value); };
    set("SHARED_OBJECT_NAME", text("Fernhollow3_bat_so"));
    set("frameRate", vm::integerAtom(24));
    set("targetAppStore", ScriptCalls::member(env, consts, "TARGET_APP_STORE_APPLE"));
    set("stage", ScriptCalls::member(env, self->toAtom(), "stage"));
    set("root", self->toAtom());
    const vm::Atom device = ScriptCalls::gameClass(frame, GameBlock::ClassName::DeviceUtil);
    set("isIOS", ScriptCalls::call(env, device, "isIOS", {}));
    const vm::Atom statistics = ScriptCalls::construct(ScriptCalls::gameClass(frame, GameBlock::ClassName::MyStatistics));
    set("statistics", statistics);
    ScriptCalls::call(env, statistics, "initialize", {});
    set("WIDTH_DOK", vm::integerAtom(800));
    set("HEIGHT_DOK", vm::integerAtom(439));
    const vm::Atom urls = ScriptCalls::gameClass(frame, GameBlock::ClassName::GameURLs);
    ScriptCalls::setMember(env, urls, "PROJECT_NAME_SUOXIE", text("QDLM3"));
    ScriptCalls::setMember(env, urls, "APPLE_APP_ID", text(settings::kStoreAppId));
    set("app_version", text("2.0"));
    for (const char* name : {"APP_NAME_EN", "APP_NAME_RU", "APP_NAME_IT"})
        set(name, text("Fernhollow 3?"));
    set("APP_NAME_CN", ScriptCalls::stringAtom(env, settings::kAppNameSimplifiedChinese));
    set("APP_NAME_TW", ScriptCalls::stringAtom(env, settings::kAppNameTraditionalChinese));
    set("isLandscape", vm::kTrueAtom);
    set("SPLASH_TIME", vm::integerAtom(kSplashTime));
    set("FLURRY_API_KEY_IOS", text(settings::kAnalyticsKey));

    // Older devices draw the stage at low quality.
    if (ScriptCalls::call(env, device, "isLowAppleProduct", {}) == vm::kTrueAtom ||
        ScriptCalls::call(env, device, "isAndroid", {}) == vm::kTrueAtom) {
        const vm::Atom stage = ScriptCalls::member(env, self->toAtom(), "stage");
        if (!vm::atomIsNullOrUndefined(stage))
            ScriptCalls::setMember(env, stage, "quality", text("low"));
    }

    // Started before the root's own splash timer of the same length, so it fires first.
    const vm::Atom delay = ScriptCalls::gameClass(frame, GameBlock::ClassName::Delay);
    ScriptCalls::call(env, delay, "doIt", {vm::integerAtom(kSplashTime), ScriptCalls::boundMethod(env, self, "asdasdasd")});

    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);

    std::vector<int32_t> scriptedFrames;
    for (int32_t frameNumber = 1; frameNumber <= kFrameCount; ++frameNumber) {
        if (frameNumber != kFrameWithoutScript)
            scriptedFrames.push_back(frameNumber);
    }
    ScriptCalls::addFrameScripts(env, self, scriptedFrames);
    for (const char* hook : {"createUI", "AdMobExample", "EasyPushExample", "RateBoxExample"})
        ScriptCalls::call(env, self->toAtom(), hook, {});
    return vm::kUndefinedAtom;
}


// --- Pages and flow ---

vm::Atom Bodies::Ads_asdasdasd(vm::VMObject* self, vm::MethodEnv* env)
{
    Document {self, env}.gotoAndStop(vm::integerAtom(2));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_playNow1(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const Document document {self, env};
    document.gotoAndStop(document.text("main"));
    document.requestInterstitial(frame);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_nxtpage(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const Document document {self, env};
    document.setFlag("gametimeStart", true);
    Ads_initAds(self, env);
    Ads_showAdBottomCenter(self, env);
    document.gotoAndStop(document.text("main"));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_playNow(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const Document document {self, env};
    Ads_resetvaribl(self, env);
    document.setFlag("gametimeStart", false);
    Ads_destroyAd(self, env);
    document.gotoAndStop(document.text("playpage"));
    document.requestInterstitial(frame);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_coomonfunscalls(vm::VMObject* self, vm::MethodEnv* env)
{
    const Document document {self, env};
    if (document.is("once"))
        return vm::kUndefinedAtom;
    document.show("WhiteTween", false);
    document.show("BlackTween", false);
    document.setFlag("once", true);
    document.set("score", vm::integerAtom(0));
    document.show("pauseBg", false);
    restartClock(document);
    for (const char* instance : {"pause_btn", "Right_btn", "Left_btn", "Up_btn", "Down_btn", "pannals"})
        document.setOn(instance, "buttonMode", vm::kTrueAtom);
    document.untab(document.get("pause_btn"));
    document.untab(document.get("pannals"));
    document.untab(document.get(document.get("pannals"), "slider"));
    document.untab(document.get(document.get("panel"), "btn"));
    document.listen("Right_btn", "mouseDown", "Right_btnFun");
    document.listen("Left_btn", "mouseDown", "Left_btnFun");
    document.listen("Up_btn", "mouseDown", "Up_btnFun");
    document.listen("Down_btn", "mouseDown", "Down_btnFun");
    document.listen("pause_btn", "mouseDown", "pauseGame");
    document.callOwn("inventrys");
    return vm::kUndefinedAtom;
}

// --- Frame scripts ---

vm::Atom Bodies::Ads_frame1(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const Document document {self, env};
    document.stop();
    const vm::Atom stage = document.get("stage");
    ScriptCalls::setMember(env, stage, "scaleMode", document.text("exactFit"));
    ScriptCalls::setMember(env, stage, "align", document.text("TL"));
    for (const char* flag : {"gameExitPause", "gametimePause", "timeback", "timedeactive", "gametimeStart"})
        document.setFlag(flag, false);
    ScriptCalls::listen(env, stage, "activate", document.method("onResume"), true);
    const vm::Atom capabilities = document.playerClass(ApiClassId::Capabilities);
    if (ScriptCalls::text(env, document.get(capabilities, "cpuArchitecture")) == "ARM") {
        const vm::Atom application = document.nativeApplication();
        ScriptCalls::listen(env, application, "activate", document.method("handleActivate"), true);
        ScriptCalls::listen(env, application, "deactivate", document.method("handleDeactivate"), true);
        ScriptCalls::listen(env, application, "keyDown", document.method("handleKeys"), true);
    }

    // The game's starting state, in the order the fields are declared.
    for (const char* name : {"bgChannel", "sizingMc", "dummymovieclip", "min", "sec", "subSoundClass", "anothermov", "pFrame"})
        document.set(name, vm::kNullObjectAtom);
    document.set("subSoundChannel", ScriptCalls::construct(document.playerClass(ApiClassId::SoundChannel)));
    for (const char* name : kReplayArrays)
        document.set(name, document.newArray(frame));
    for (const char* name : kReplayFalse)
        document.setFlag(name, false);
    for (const char* name : kReplayZero)
        document.set(name, vm::integerAtom(0));
    for (const char* name : {"ksk", "nbv", "n", "valx", "valy", "tInt"})
        document.set(name, vm::integerAtom(0));
    for (const char* name : {"nds", "gameStart", "gameStatus"})
        document.setFlag(name, false);
    const vm::Atom font = ScriptCalls::gameClass(frame, GameBlock::ClassName::font2);
    const vm::Atom format = document.playerClass(ApiClassId::TextFormat);
    document.set("myFont", ScriptCalls::construct(font));
    document.set("myFormat", ScriptCalls::construct(format));
    document.set("myFont2", ScriptCalls::construct(font));
    document.set("myFormat2", ScriptCalls::construct(format));
    const vm::Atom clip = document.playerClass(ApiClassId::MovieClip);
    document.set("clip1", ScriptCalls::construct(clip));
    document.set("clip2", ScriptCalls::construct(clip));
    for (const char* name : {"clipArr1", "clipArr2"}) {
        vm::Atom empty = document.text("");
        document.set(name, vm::aotNewArray(&frame, 1, &empty)->toAtom());
    }
    document.set("ranPosArr", document.newArray(frame));
    document.set("total", vm::integerAtom(kInventorySlots));
    for (const char* flag : kItemFlags)
        document.setFlag(flag, false);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_frame2(vm::VMObject* self, vm::MethodEnv* env)
{
    const Document document {self, env};
    document.stop();
    document.listen("rateBtn", "mouseDown", "rateBoxFun");
    ScriptCalls::setMember(env, document.get("stage"), "scaleMode", document.text("exactFit"));
    document.set("tyds", vm::integerAtom(0));
    document.set("nudd", vm::integerAtom(1));
    document.untab(document.get("play_btn"));
    document.setOn("play_btn", "buttonMode", vm::kTrueAtom);
    document.listen("play_btn", "mouseDown", "playNow1");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_frame3(vm::VMObject* self, vm::MethodEnv* env)
{
    const Document document {self, env};
    document.stop();
    document.listen("rateBtn", "mouseDown", "rateBoxFun");
    document.untab(document.get("next_btns"));
    document.setOn("next_btns", "buttonMode", vm::kTrueAtom);
    document.listen("next_btns", "mouseDown", "nxtpage");
    document.setFlag("gameStart", false);
    document.setFlag("gameStatus", false);
    document.set("timeCnt", vm::integerAtom(0));
    return vm::kUndefinedAtom;
}


vm::Atom Bodies::Ads_frame4(vm::VMObject* self, vm::MethodEnv* env)
{
    return roomFrame(Document {self, env}, 4);
}

vm::Atom Bodies::Ads_frame5(vm::VMObject* self, vm::MethodEnv* env)
{
    return roomFrame(Document {self, env}, 5);
}

vm::Atom Bodies::Ads_frame6(vm::VMObject* self, vm::MethodEnv* env)
{
    return roomFrame(Document {self, env}, 6);
}

vm::Atom Bodies::Ads_frame7(vm::VMObject* self, vm::MethodEnv* env)
{
    return roomFrame(Document {self, env}, 7);
}

vm::Atom Bodies::Ads_frame8(vm::VMObject* self, vm::MethodEnv* env)
{
    return roomFrame(Document {self, env}, 8);
}

vm::Atom Bodies::Ads_frame9(vm::VMObject* self, vm::MethodEnv* env)
{
    return roomFrame(Document {self, env}, 9);
}

vm::Atom Bodies::Ads_frame10(vm::VMObject* self, vm::MethodEnv* env)
{
    return roomFrame(Document {self, env}, 10);
}

vm::Atom Bodies::Ads_frame12(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 12);
}

vm::Atom Bodies::Ads_frame13(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 13);
}

vm::Atom Bodies::Ads_frame14(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 14);
}

vm::Atom Bodies::Ads_frame15(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 15);
}

vm::Atom Bodies::Ads_frame16(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 16);
}

vm::Atom Bodies::Ads_frame17(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 17);
}

vm::Atom Bodies::Ads_frame18(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 18);
}

vm::Atom Bodies::Ads_frame19(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 19);
}

vm::Atom Bodies::Ads_frame20(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 20);
}

vm::Atom Bodies::Ads_frame21(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 21);
}

vm::Atom Bodies::Ads_frame22(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 22);
}

vm::Atom Bodies::Ads_frame23(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 23);
}

vm::Atom Bodies::Ads_frame24(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 24);
}

vm::Atom Bodies::Ads_frame25(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 25);
}

vm::Atom Bodies::Ads_frame26(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 26);
}

vm::Atom Bodies::Ads_frame27(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 27);
}

vm::Atom Bodies::Ads_frame28(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 28);
}

vm::Atom Bodies::Ads_frame29(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 29);
}

vm::Atom Bodies::Ads_frame30(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 30);
}

vm::Atom Bodies::Ads_frame31(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 31);
}

vm::Atom Bodies::Ads_frame32(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 32);
}

vm::Atom Bodies::Ads_frame33(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 33);
}

vm::Atom Bodies::Ads_frame34(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 34);
}

vm::Atom Bodies::Ads_frame35(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 35);
}

vm::Atom Bodies::Ads_frame36(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 36);
}

vm::Atom Bodies::Ads_frame37(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 37);
}

vm::Atom Bodies::Ads_frame38(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 38);
}

vm::Atom Bodies::Ads_frame39(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 39);
}

vm::Atom Bodies::Ads_frame40(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 40);
}

vm::Atom Bodies::Ads_frame41(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 41);
}

vm::Atom Bodies::Ads_frame42(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 42);
}

vm::Atom Bodies::Ads_frame43(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 43);
}

vm::Atom Bodies::Ads_frame44(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 44);
}

vm::Atom Bodies::Ads_frame45(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 45);
}

vm::Atom Bodies::Ads_frame46(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 46);
}

vm::Atom Bodies::Ads_frame47(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 47);
}

vm::Atom Bodies::Ads_frame48(vm::VMObject* self, vm::MethodEnv* env)
{
    return closeUpFrame(Document {self, env}, 48);
}

vm::Atom Bodies::Ads_frame49(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const Document document {self, env};
    document.stop();
    document.listen("rateBtn", "mouseDown", "rateBoxFun");
    document.setFlag("gametimeStart", false);
    document.setFlag("gameStatus", false);
    // A drag may have hidden the pointer.
    ScriptCalls::showPointer(env, true);
    document.untab(document.get("again_btn"));
    Ads_destroyAd(self, env);
    const vm::Atom total = document.get("total_txt");
    ScriptCalls::setMember(env, total, "defaultTextFormat", document.get("myFormat"));
    ScriptCalls::setMember(env, total, "embedFonts", vm::kTrueAtom);
    ScriptCalls::setMember(env, total, "text", ScriptCalls::stringAtom(env, std::to_string(document.integer("score"))));
    document.listen("again_btn", "mouseDown", "playNow");
    document.call(ScriptCalls::gameClass(frame, GameBlock::ClassName::GameFlurry), "logFinishGame", {document.get("score")});
    document.requestInterstitial(frame);
    const vm::Atom share = ScriptCalls::gameClass(frame, GameBlock::ClassName::ShareUtil);
    document.call(share, "showRateDialog");
    document.call(share, "tryPromotion_gameing");
    return vm::kUndefinedAtom;
}

// --- Game clock and pause ---

vm::Atom Bodies::Ads_gametimer(vm::VMObject* self, vm::MethodEnv* env)
{
    const Document document {self, env};
    if (document.is("timerbool") || document.is("timeback"))
        return vm::kUndefinedAtom;
    const int32_t seconds = document.integer("timerunss") + 1;
    document.set("timerunss", vm::integerAtom(seconds));
    const std::string minutes = twoDigits(seconds / 60), rest = twoDigits(seconds % 60);
    document.set("min", ScriptCalls::stringAtom(env, minutes));
    document.set("sec", ScriptCalls::stringAtom(env, rest));
    document.set("score", vm::integerAtom(document.integer("score") + 7));
    document.setOn("timer_txt", "text", ScriptCalls::stringAtom(env, minutes + ":" + rest));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_pauseGame(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const Document document {self, env};
    if (document.is("gametimePause")) {
        document.setFlag("timerbool", false);
        document.setFlag("gametimePause", false);
        Ads_restartCountdown(self, env);
        restartClock(document);
        document.call(document.get("pause_btn"), "gotoAndStop", {vm::integerAtom(1)});
        document.show("pauseBg", false);
        return vm::kUndefinedAtom;
    }
    document.show("pauseBg", true);
    document.setFlag("gametimePause", true);
    document.setFlag("timerbool", true);
    document.clear("tInt");
    document.clear("gid");
    document.call(document.get("pause_btn"), "gotoAndStop", {vm::integerAtom(2)});
    document.requestInterstitial(frame);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_playSound(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// --- Timed ad break and the background pause ---

vm::Atom Bodies::Ads_restartCountdown(vm::VMObject* self, vm::MethodEnv* env)
{
    const Document document {self, env};
    document.clear("tInt");
    document.set("tInt", vm::integerAtom(document.interval("timerFun")));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_initAds(vm::VMObject* self, vm::MethodEnv* env)
{
    const Document document {self, env};
    if (document.is("gameStatus")) {
        document.clear("tInt");
        return vm::kUndefinedAtom;
    }
    document.set("timeCnt", vm::integerAtom(kTicksToAdBreak));
    Ads_restartCountdown(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_timerFun(vm::VMObject* self, vm::MethodEnv* env)
{
    const Document document {self, env};
    if (document.is("gameStatus"))
        return vm::kUndefinedAtom;
    const double left = document.number("timeCnt") - 1;
    document.set("timeCnt", vm::aotDoubleToAtom(env->core(), left));
    document.trace(document.get("timeCnt"));
    if (!(left <= 0))
        return vm::kUndefinedAtom;
    document.set("timeCnt", vm::integerAtom(kTicksToAdBreak));
    Ads_destroyAd(self, env);
    document.call(document.get("nMc"), "gotoAndStop", {document.text("adv")});
    Ads_restartCountdown(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_handleDeactivate(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const Document document {self, env};
    if (!document.is("gametimeStart") || document.is("gametimePause"))
        return vm::kUndefinedAtom;
    document.setFlag("timeback", true);
    document.setFlag("timedeactive", true);
    document.clear("tInt");
    document.clear("gid");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_onResume(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const Document document {self, env};
    if (!document.is("timedeactive") || !document.is("gametimeStart") || document.is("gametimePause"))
        return vm::kUndefinedAtom;
    document.setFlag("timeback", false);
    document.setFlag("timedeactive", false);
    restartClock(document);
    Ads_restartCountdown(self, env);
    return vm::kUndefinedAtom;
}

// --- Keys, exit prompt, replay ---

vm::Atom Bodies::Ads_handleActivate(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const Document document {self, env};
    ScriptCalls::setMember(env, document.nativeApplication(), "systemIdleMode", document.text("keepAwake"));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_handleKeys(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    const Document document {self, env};
    // The key stays with the game services' keyboard manager, which reacts to BACK on its own.
    if (vm::aotTruncateToUint32(env->core()->atomToNumber(document.get(event->toAtom(), "keyCode"))) == kBackKey)
        ScriptCalls::listen(env, document.nativeApplication(), "deactivate", document.method("handleDeactivate"), true);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_popy(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const Document document {self, env};
    document.call(document.playerClass(ApiClassId::System), "exit", {vm::integerAtom(0)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_popn(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const Document document {self, env};
    document.setFlag("gameExitPause", false);
    const vm::Atom label = document.get("currentLabel");
    const std::string page = vm::atomIsNullOrUndefined(label) ? std::string() : ScriptCalls::text(env, label);
    for (const char* bannerless : {"loader", "playpage", "instrcutionpage", "finalpages"})
        if (page == bannerless)
            return vm::kUndefinedAtom;
    Ads_showAdBottomCenter(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_resetvaribl(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const Document document {self, env};
    for (const char* name : kReplayArrays)
        document.set(name, document.newArray(frame));
    for (const char* name : kReplayFalse)
        document.setFlag(name, false);
    for (const char* name : kReplayZero)
        document.set(name, vm::integerAtom(0));
    document.set("total", vm::integerAtom(kInventorySlots));
    for (const char* flag : kItemFlags)
        document.setFlag(flag, false);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_rateBoxFun(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    return Ads_showRatingsPageNow(self, env);
}

// --- Sample hooks: each writes its log lines and no more ---

vm::Atom Bodies::Ads_log(vm::VMObject* self, vm::String* message, vm::MethodEnv* env)
{
    const Document document {self, env};
    document.trace(ScriptCalls::stringAtom(env, "[AdMobExample] " + ScriptCalls::text(env, message ? message->toAtom() : vm::kNullObjectAtom)));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_AdMobExample(vm::VMObject* self, vm::MethodEnv*)
{
    self->coerceAndSetSlot(ScriptCalls::slotNamed(self, "adIsVisible"), vm::kTrueAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_toggleAdVisibility(vm::VMObject* self, vm::MethodEnv* env)
{
    const uint32_t slot = ScriptCalls::slotNamed(self, "adIsVisible");
    self->coerceAndSetSlot(slot, self->getSlotAtom(slot) == vm::kTrueAtom ? vm::kFalseAtom : vm::kTrueAtom);
    logLines({self, env}, {"Toggle visibility."});
    return vm::kUndefinedAtom;
}

#define GAME_LOG_HOOK(hook, ...)                                                                                       \
    vm::Atom Bodies::Ads_##hook(vm::VMObject* self, vm::MethodEnv* env)                                                \
    {                                                                                                                  \
        logLines({self, env}, {__VA_ARGS__});                                                                          \
        return vm::kUndefinedAtom;                                                                                     \
    }
GAME_LOG_HOOK(destroyAd, "Destroying ad.", "->ad destroyed")
GAME_LOG_HOOK(showSmartBanner, "->display smart banner.", "Requested show smart banner.")
GAME_LOG_HOOK(showAdTopLeft, "->display ad top left...", "Requested show ad top left.")
GAME_LOG_HOOK(showAdTopRight, "->display ad top right...", "Requested show ad top right.")
GAME_LOG_HOOK(showAdBottomCenter, "->display ad bottom center...", "Requested show ad bottom center.")
GAME_LOG_HOOK(refreshAd, "Refreshing banner ad.")
GAME_LOG_HOOK(showInterstitialAd, "Loading interstitial..", "Waiting for interstitial to auto-show.")
GAME_LOG_HOOK(preloadInterstitialAd, "Preoading interstitial..", "Waiting for interstitial to preload.")
GAME_LOG_HOOK(setupOneSignal, "init OneSignal...")
GAME_LOG_HOOK(incrementEventCounter, "incremented event count.")
GAME_LOG_HOOK(showRatingDialog, "Showing dialog...")
GAME_LOG_HOOK(resetRateBox, "Reset ratebox.")
#undef GAME_LOG_HOOK

vm::Atom Bodies::Ads_showPendingInterstitial(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_createUI(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_RateBoxExample(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_EasyPushExample(vm::VMObject* self, vm::MethodEnv* env)
{
    return Ads_setupOneSignal(self, env);
}

vm::Atom Bodies::Ads_setOneSignalTags(vm::VMObject* self, vm::MethodEnv* env)
{
    // The tags object of the sample is built and dropped: nothing reads it.
    logLines({self, env}, {"Setting custom tags  for Tag1 and Tag2..", "Set onesignal tags."});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ads_showRatingsPageNow(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const Document document {self, env};
    logLines(document, {"Showing ratings page now..."});
    document.call(ScriptCalls::gameClass(frame, GameBlock::ClassName::ShareUtil), "rate");
    return vm::kUndefinedAtom;
}

} // namespace game::gameAds
