// The document class's construction: the game's constants in the game services, the splash
// timer, the application root, and the 48 frame scripts of the main timeline.
#include "GameAdsBodies.h"
#include "GameBlock.h"

#include "game/ScriptCalls.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/VTable.h"

#include <string>
#include <vector>

namespace game {

using Bodies = GameAdsBodies;

namespace {

constexpr int32_t kSplashTime = 5000;
// The main timeline's frames; frame 11 alone has no script.
constexpr int32_t kFrameCount = 49;
constexpr int32_t kFrameWithoutScript = 11;

} // namespace

vm::Atom Bodies::Ads_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::VMCore* core = env->core();
    auto text = [&](const char* value) { return core->internConstantString(value)->toAtom(); };
    ScriptCalls::setMember(env, self->toAtom(), "bta", text("banner-unit"));
    ScriptCalls::setMember(env, self->toAtom(), "ita", text("interstitial-unit"));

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
    ScriptCalls::setMember(env, urls, "APPLE_APP_ID", text("1100000001"));
    set("app_version", text("2.0"));
    for (const char* name : {"APP_NAME_EN", "APP_NAME_CN", "APP_NAME_TW", "APP_NAME_RU", "APP_NAME_IT"})
        set(name, text("Fernhollow 3?"));
    set("isLandscape", vm::kTrueAtom);
    set("SPLASH_TIME", vm::integerAtom(kSplashTime));
    set("FLURRY_API_KEY_IOS", text("RAVELMOORGAMEKEY0000"));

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

    std::vector<vm::Atom> pairs;
    for (int32_t frameNumber = 1; frameNumber <= kFrameCount; ++frameNumber) {
        if (frameNumber == kFrameWithoutScript)
            continue;
        pairs.push_back(vm::integerAtom(frameNumber - 1));
        pairs.push_back(ScriptCalls::boundMethod(env, self, ("frame" + std::to_string(frameNumber)).c_str()));
    }
    ScriptCalls::call(env, self->toAtom(), "addFrameScript", pairs.data(), int32_t(pairs.size()));
    for (const char* hook : {"createUI", "AdMobExample", "EasyPushExample", "RateBoxExample"})
        ScriptCalls::call(env, self->toAtom(), hook, {});
    return vm::kUndefinedAtom;
}

} // namespace game
