// The application root: adapts the stage to the device, reads the system version, starts the ad
// manifest and the analytics session, covers the stage with the splash for the splash time, and
// mutes the game while it is in the background.
#include "GameBlock.h"
#include "GameRootBodies.h"
#include "PlayerApiFixtureBlock.h"

#include "api/natives/system/SkellanUtilScript.h"
#include "game/ScriptCalls.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace game::gameRoot {

using ApiClassId = api::PlayerApiFixtureBlock::ClassId;

namespace {

// getTimer's value while no deactivation is pending.
constexpr double kNoDeactivation = 2147483647;
constexpr double kTabletRatio = 0.75;
constexpr int32_t kPromotionDelay = 10000;
// Systems before this major version lack what the game's iOS 7 paths use.
constexpr int32_t kFirstModernMajor = 7;

std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    std::istringstream stream(text);
    while (std::getline(stream, word, ' '))
        words.push_back(word);
    return words;
}

void setVolume(vm::MethodEnv* env, double volume)
{
    const vm::Atom mixer = ScriptCalls::playerClass(env, ApiClassId::SoundMixer);
    const vm::Atom transform = ScriptCalls::member(env, mixer, "soundTransform");
    ScriptCalls::setMember(env, transform, "volume", vm::aotDoubleToAtom(env->core(), volume));
    ScriptCalls::setMember(env, mixer, "soundTransform", transform);
}

vm::Atom nativeApplication(vm::MethodEnv* env)
{
    return ScriptCalls::member(env, ScriptCalls::playerClass(env, ApiClassId::NativeApplication), "nativeApplication");
}

double timerNow(vm::VMObject* self)
{
    return api::SkellanUtilScript::getTimer(self);
}

} // namespace

vm::Atom Bodies::Root_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
    vm::VMCore* core = env->core();
    auto text = [&](const char* value) { return core->internStringLatin1(value)->toAtom(); };
    ScriptCalls::setMember(env, self->toAtom(), "LOGO_PIC", ScriptCalls::gameClass(frame, GameBlock::ClassName::Root_LOGO_PIC));
    self->coerceAndSetSlot(ScriptCalls::slotNamed(self, "Splash"), ScriptCalls::gameClass(frame, GameBlock::ClassName::Root_Splash));

    const vm::Atom consts = ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts);
    const vm::Atom stage = ScriptCalls::member(env, consts, "stage");
    ScriptCalls::setMember(env, stage, "align", text("TL"));
    ScriptCalls::setMember(env, stage, "scaleMode", text("exactFit"));
    const vm::Atom isIOS = ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::DeviceUtil), "isIOS", {});
    ScriptCalls::setMember(env, consts, "isIOS", isIOS);
    const vm::Atom capabilities = ScriptCalls::playerClass(env, ApiClassId::Capabilities);
    if (isIOS == vm::kTrueAtom) {
        // The full screen's sides taken in the game's orientation, compared exactly.
        const double width = core->atomToNumber(ScriptCalls::member(env, stage, "fullScreenWidth"));
        const double height = core->atomToNumber(ScriptCalls::member(env, stage, "fullScreenHeight"));
        const bool landscape = ScriptCalls::member(env, consts, "isLandscape") == vm::kTrueAtom;
        const double ratio = landscape ? height / width : width / height;
        ScriptCalls::setMember(env, consts, "isTablet", ratio == kTabletRatio ? vm::kTrueAtom : vm::kFalseAtom);
    }

    const vm::Atom os = ScriptCalls::member(env, capabilities, "os");
    ScriptCalls::trace(env, self, {text("Capabilities.os"), os});
    // "iPhone OS 9.3.2 iPad2,1" or "iOS 10.2 iPhone9,1"; other systems keep the values as they are.
    const std::vector<std::string> words = wordsOf(ScriptCalls::text(env, os));
    size_t versionWord = 0;
    if (words.size() > 2 && words[0] + " " + words[1] == "iPhone OS")
        versionWord = 2;
    else if (words.size() > 1 && words[0] == "iOS")
        versionWord = 1;
    if (versionWord) {
        const std::string& version = words[versionWord];
        const vm::Atom versionText = ScriptCalls::stringAtom(env, version);
        ScriptCalls::setMember(env, consts, "os_version", versionText);
        const int32_t major = std::atoi(version.substr(0, version.find('.')).c_str());
        ScriptCalls::setMember(env, consts, "isIOS7", major >= kFirstModernMajor ? vm::kTrueAtom : vm::kFalseAtom);
        ScriptCalls::trace(env, self, {versionText});
        ScriptCalls::trace(env, self, {ScriptCalls::member(env, consts, "isIOS7")});
    }

    const vm::Atom manifest = ScriptCalls::construct(ScriptCalls::gameClass(frame, GameBlock::ClassName::ManifestUtil_IOS));
    ScriptCalls::setMember(env, self->toAtom(), "manifest", manifest);
    ScriptCalls::call(env, manifest, "initialize", {text("")});

    const vm::Atom splash = ScriptCalls::construct(self->getSlotAtom(ScriptCalls::slotNamed(self, "Splash")));
    ScriptCalls::setMember(env, self->toAtom(), "splash", splash);
    ScriptCalls::setMember(env, splash, "width", ScriptCalls::member(env, stage, "stageWidth"));
    ScriptCalls::setMember(env, splash, "height", ScriptCalls::member(env, stage, "stageHeight"));
    ScriptCalls::call(env, self->toAtom(), "addChild", {splash});

    ScriptCalls::callMethod(env, self, "initialize");
    ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::GameFlurry), "startSession", {});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Root_initialize(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::ShareUtil), "init", {});
    const vm::Atom social = ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::Social_IOS_quorvel_tne), "getInstance", {});
    ScriptCalls::call(env, social, "init", {});
    const vm::Atom keyboard = ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::KeyboardManager), "getInstance", {});
    ScriptCalls::call(env, keyboard, "initialize", {});
    self->coerceAndSetSlot(ScriptCalls::slotNamed(self, "m_lastUpdateTime"), vm::aotDoubleToAtom(env->core(), timerNow(self)));
    const vm::Atom application = nativeApplication(env);
    ScriptCalls::listen(env, application, "activate", ScriptCalls::boundMethod(env, self, "onActivate"));
    ScriptCalls::listen(env, application, "deactivate", ScriptCalls::boundMethod(env, self, "onDeactivate"));
    ScriptCalls::setMember(env, ScriptCalls::playerClass(env, ApiClassId::SoundMixer), "audioPlaybackMode",
                           env->core()->internConstantString("ambient")->toAtom());
    const vm::Atom consts = ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts);
    ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::Delay), "doIt",
                      {ScriptCalls::member(env, consts, "SPLASH_TIME"), ScriptCalls::boundMethod(env, self, "removeSplash")});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Root_removeSplash(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const uint32_t splashSlot = ScriptCalls::slotNamed(self, "splash");
    const vm::Atom splash = self->getSlotAtom(splashSlot);
    if (!vm::atomIsNullOrUndefined(splash)) {
        const vm::Atom parent = ScriptCalls::member(env, splash, "parent");
        if (!vm::atomIsNullOrUndefined(parent))
            ScriptCalls::call(env, parent, "removeChild", {splash});
        const vm::Atom pixels = ScriptCalls::member(env, splash, "bitmapData");
        if (!vm::atomIsNullOrUndefined(pixels))
            ScriptCalls::call(env, pixels, "dispose", {});
        self->coerceAndSetSlot(splashSlot, vm::kNullObjectAtom);
    }
    const vm::Atom consts = ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts);
    const vm::Atom adManifest = ScriptCalls::member(env, consts, "manifest");
    if (ScriptCalls::member(env, adManifest, "is_show_promotion_on_start") == vm::kTrueAtom) {
        const vm::Atom loader = ScriptCalls::member(env, self->toAtom(), "manifest");
        ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::Delay), "doIt",
                          {vm::integerAtom(kPromotionDelay), ScriptCalls::member(env, loader, "tryPromotion")});
    }
    if (ScriptCalls::member(env, adManifest, "is_show_banner_on_game_view") == vm::kTrueAtom) {
        ScriptCalls::setMember(env, consts, "SCALE_Y", ScriptCalls::member(env, consts, "SCALE_Y_DEFAULT"));
        const vm::Atom loaderClass = ScriptCalls::gameClass(frame, GameBlock::ClassName::ManifestUtil_IOS);
        if (ScriptCalls::member(env, loaderClass, "is_already_show_banner_at_first") != vm::kTrueAtom) {
            ScriptCalls::setMember(env, loaderClass, "is_already_show_banner_at_first", vm::kTrueAtom);
            const vm::Atom ads = ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::AdIosUtil), "getInstance", {});
            ScriptCalls::call(env, ads, "showBannerAd", {vm::kTrueAtom});
        }
        ScriptCalls::setMember(env, self->toAtom(), "scaleY", ScriptCalls::member(env, consts, "SCALE_Y"));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Root_onActivate(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom consts = ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts);
    ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::Log), "traced", {env->core()->internConstantString("onActivate")->toAtom()});
    ScriptCalls::setMember(env, consts, "isActvated", vm::kTrueAtom);
    const uint32_t lastSlot = ScriptCalls::slotNamed(self, "m_lastDeactiveTime");
    const double away = timerNow(self) - env->core()->atomToNumber(self->getSlotAtom(lastSlot));
    const double longAbsence = env->core()->atomToNumber(ScriptCalls::member(env, consts, "INTERVAL_FULLSCREEN_BETWEEN_ACTIVATTE_DEACTIVATE"));
    if (away >= longAbsence) {
        self->coerceAndSetSlot(lastSlot, vm::aotDoubleToAtom(env->core(), kNoDeactivation));
        const vm::Atom ads = ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::AdIosUtil), "getInstance", {});
        ScriptCalls::call(env, ads, "showInterstitialAd", {});
    }
    ScriptCalls::setMember(env, nativeApplication(env), "systemIdleMode", env->core()->internConstantString("keepAwake")->toAtom());
    setVolume(env, 1);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Root_onDeactivate(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::Log), "traced", {env->core()->internConstantString("onDeactivate")->toAtom()});
    ScriptCalls::setMember(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts), "isActvated", vm::kFalseAtom);
    self->coerceAndSetSlot(ScriptCalls::slotNamed(self, "m_lastDeactiveTime"), vm::aotDoubleToAtom(env->core(), timerNow(self)));
    setVolume(env, 0);
    return vm::kUndefinedAtom;
}

} // namespace game::gameRoot
