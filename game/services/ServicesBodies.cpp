// The game services' bodies: the timer, log and device helpers over the player API, the stored
// player record, and the recorded stand-ins for the ad, manifest, share, rating, social, keyboard
// and analytics services.
#include "GameBlock.h"
#include "GameServicesBodies.h"
#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureTimerBodies.h"

#include "api/natives/net/NetText.h"
#include "api/natives/system/SkellanUtilScript.h"
#include "game/ScriptCalls.h"
#include "game/services/ServiceExtension.h"
#include "game/services/ServiceLog.h"
#include "game/services/StoreLinks.h"
#include "platform/host/uikit/Application.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace game::gameServices {

using ApiClassId = api::PlayerApiFixtureBlock::ClassId;

namespace {

// Apple models too slow for the game's effects: the first generations of each line.
constexpr const char* kLowAppleModels[] = {"iPhone1,", "iPhone2,", "iPhone3,", "iPhone4,", "iPod1,", "iPod2,",
                                           "iPod3,", "iPod4,", "iPod5,", "iPad1,", "iPad2,"};

// Short names for the calls every body here makes.
vm::Atom publicOf(vm::MethodEnv* env, vm::Atom object, const char* name)
{
    return ScriptCalls::member(env, object, name);
}

std::string text(vm::MethodEnv* env, vm::Atom value)
{
    return ScriptCalls::text(env, value);
}

// The one instance of a class, kept in its private static "instance" and made on first use.
vm::VMObject* singleton(vm::VMObject* type)
{
    uint32_t slot = ScriptCalls::slotNamed(type, "instance");
    vm::Atom held = type->getSlotAtom(slot);
    if (!vm::atomIsNullOrUndefined(held))
        return static_cast<vm::VMObject*>(vm::atomPointer(held));
    vm::Atom made = ScriptCalls::construct(type->toAtom());
    type->coerceAndSetSlot(slot, made);
    return static_cast<vm::VMObject*>(vm::atomPointer(made));
}

void logCall(const std::string& call, std::initializer_list<std::string> arguments = {})
{
    std::string line = call + "(";
    bool first = true;
    for (const std::string& a : arguments) {
        line += (first ? "" : ", ") + a;
        first = false;
    }
    ServiceLog::record(line + ")");
}

std::string quoted(const std::string& value)
{
    return "\"" + value + "\"";
}

std::string capability(vm::MethodEnv* env, const char* name)
{
    return text(env, publicOf(env, ScriptCalls::playerClass(env, ApiClassId::Capabilities), name));
}

} // namespace

// --- Timers, log, device ---

vm::Atom Bodies::Delay_static_doIt(vm::VMObject*, int32_t delay, vm::VMObject* callback, vm::Atom* restValues,
                                   int32_t restCount, vm::MethodEnv* env)
{
    // A one-shot timer drops itself once it has fired, so nothing is left to clear.
    api::PlayerApiFixtureTimerBodies::skellan_utils_setTimeout(nullptr, callback, double(delay), restValues, restCount, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Log_static_traced(vm::VMObject* self, vm::Atom* restValues, int32_t restCount, vm::MethodEnv* env)
{
    std::string line = "Traced Log:\t";
    for (int32_t i = 0; i < restCount; ++i) {
        if (i)
            line += ' ';
        line += text(env, restValues[i]);
    }
    vm::Atom value = ScriptCalls::stringAtom(env, line);
    api::SkellanUtilScript::trace(self, &value, 1);
    return vm::kUndefinedAtom;
}

int32_t Bodies::DeviceUtil_static_isIOS(vm::VMObject*, vm::MethodEnv* env)
{
    return capability(env, "version").rfind("IOS", 0) == 0;
}

int32_t Bodies::DeviceUtil_static_isAndroid(vm::VMObject*, vm::MethodEnv* env)
{
    return capability(env, "version").rfind("AND", 0) == 0;
}

int32_t Bodies::DeviceUtil_static_isLowAppleProduct(vm::VMObject*, vm::MethodEnv* env)
{
    std::string os = capability(env, "os");
    for (const char* model : kLowAppleModels)
        if (os.find(model) != std::string::npos)
            return 1;
    return 0;
}

// --- The stored player record ---

vm::Atom Bodies::MyStatistics_initialize(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Atom name = publicOf(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts), "SHARED_OBJECT_NAME");
    vm::Atom store = ScriptCalls::call(env, ScriptCalls::playerClass(env, ApiClassId::SharedObject), "getLocal", {name});
    vm::Atom data = publicOf(env, store, "data");
    // A first run finds the record empty: no levels, no hints.
    auto stored = [&](const char* name) {
        vm::Atom key = env->core()->internStringLatin1(name)->toAtom();
        return env->toplevel()->in(key, data) == vm::kTrueAtom ? publicOf(env, data, name) : vm::kUndefinedAtom;
    };
    vm::Atom levels = stored("levels");
    if (vm::atomIsNullOrUndefined(levels))
        levels = vm::aotNewArray(&frame, 0, nullptr)->toAtom();
    ScriptCalls::setMember(env, self->toAtom(), "levels", levels);
    ScriptCalls::setMember(env, self->toAtom(), "hints", vm::integerAtom(vm::aotToInt32(&frame, stored("hints"))));
    return vm::kUndefinedAtom;
}

// --- Ads and the ad manifest ---

vm::VMObject* Bodies::AdIosUtil_static_getInstance(vm::VMObject* self, vm::MethodEnv*)
{
    return singleton(self);
}

vm::Atom Bodies::AdIosUtil_showInterstitialAd(vm::VMObject*, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "AdIosUtil.showInterstitialAd");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::AdIosUtil_showBannerAd(vm::VMObject*, int32_t show, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "AdIosUtil.showBannerAd", {show ? vm::kTrueAtom : vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ManifestUtil_IOS_initialize(vm::VMObject*, vm::String* savedManifest, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    logCall("ManifestUtil_IOS.initialize", {quoted(api::NetText::utf8Of(savedManifest))});
    // The built-in manifest, both switches off, stands until a loaded one replaces it.
    vm::Atom manifest = ScriptCalls::construct(ScriptCalls::gameClass(frame, GameBlock::ClassName::AdManifest));
    vm::Atom libConsts = ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts);
    ScriptCalls::setMember(env, libConsts, "manifest", manifest);
    vm::Atom project = publicOf(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::GameURLs), "PROJECT_NAME_SUOXIE");
    std::string name = vm::atomIsNullOrUndefined(project) ? std::string() : text(env, project);
    logCall("ManifestUtil_IOS.load", {StoreLinks::manifestUrl(name)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ManifestUtil_IOS_tryPromotion(vm::VMObject*, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "ManifestUtil_IOS.tryPromotion");
    return vm::kUndefinedAtom;
}

// --- Sharing, rating and promotion ---

vm::Atom Bodies::ShareUtil_static_init(vm::VMObject*, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "ShareUtil.init");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShareUtil_static_rate(vm::VMObject*, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "ShareUtil.rate");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShareUtil_static_showRateDialog(vm::VMObject*, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "ShareUtil.showRateDialog");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShareUtil_static_tryPromotion_gameing(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ServiceExtension::call(env, "ShareUtil.tryPromotion_gameing");
    vm::Atom root = publicOf(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts), "root");
    if (vm::atomIsNullOrUndefined(root))
        return vm::kUndefinedAtom;
    vm::Atom loader = publicOf(env, root, "manifest");
    if (!vm::atomIsNullOrUndefined(loader))
        ScriptCalls::call(env, loader, "tryPromotion", {});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShareUtil_static_MOREGAMES(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Atom line = ScriptCalls::stringAtom(env, "MOREGAMES");
    api::SkellanUtilScript::trace(self, &line, 1);
    ServiceExtension::call(env, "ShareUtil.MOREGAMES");
    std::string url = StoreLinks::kDefaultMoreGames;
    vm::Atom manifest = publicOf(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::LibConsts), "manifest");
    if (!vm::atomIsNullOrUndefined(manifest)) {
        vm::Atom listed = publicOf(env, manifest, "more_games_url");
        if (!vm::atomIsNullOrUndefined(listed))
            url = text(env, listed);
    }
    // The listing comes from a downloaded manifest: only the store's own pages are opened.
    if (!StoreLinks::isAllowedStoreUrl(url)) {
        ServiceLog::record("ShareUtil.MOREGAMES refused " + url);
        return vm::kUndefinedAtom;
    }
    platform::ui::Application::shared().openURL(url);
    logCall("ShareUtil.openURL", {url});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShareUtil_static_share_only(vm::VMObject*, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "ShareUtil.share_only");
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::Social_IOS_quorvel_tne_static_getInstance(vm::VMObject* self, vm::MethodEnv*)
{
    return singleton(self);
}

vm::Atom Bodies::Social_IOS_quorvel_tne_init(vm::VMObject*, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "Social_IOS_quorvel_tne.init");
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::KeyboardManager_static_getInstance(vm::VMObject* self, vm::MethodEnv*)
{
    return singleton(self);
}

vm::Atom Bodies::KeyboardManager_initialize(vm::VMObject*, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "KeyboardManager.initialize");
    return vm::kUndefinedAtom;
}

// --- Analytics ---

vm::Atom Bodies::GameFlurry_static_startSession(vm::VMObject*, vm::MethodEnv* env)
{
    // The session key stays out of the log.
    ServiceExtension::call(env, "GameFlurry.startSession");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GameFlurry_static_logFinishGame(vm::VMObject*, double score, vm::MethodEnv* env)
{
    ServiceExtension::call(env, "GameFlurry.logFinishGame", {vm::aotDoubleToAtom(env->core(), score)});
    return vm::kUndefinedAtom;
}

// --- Scroll bar ---

namespace {

// The scroll bar's parts and settings, kept in its private fields.
struct ScrollParts
{
    vm::VMObject* self;
    vm::MethodEnv* env;

    vm::Atom field(const char* name) const { return self->getSlotAtom(ScriptCalls::slotNamed(self, name)); }
    void setField(const char* name, vm::Atom value) const { self->coerceAndSetSlot(ScriptCalls::slotNamed(self, name), value); }
    double number(vm::Atom object, const char* name) const { return env->core()->atomToNumber(publicOf(env, object, name)); }
    double fieldNumber(const char* name) const { return env->core()->atomToNumber(field(name)); }
    vm::Atom method(const char* name) const { return ScriptCalls::boundMethod(env, self, name); }
    vm::Atom text(const char* value) const { return env->core()->internStringLatin1(value)->toAtom(); }
    vm::Atom stage() const { return publicOf(env, field("content"), "stage"); }
    bool complete() const
    {
        for (const char* name : {"content", "contentMask", "track", "slider"})
            if (vm::atomIsNullOrUndefined(field(name)))
                return false;
        return true;
    }
    // How far the content can move, and the slider along the track.
    double contentRange() const { return number(field("content"), "height") - number(field("contentMask"), "height"); }
    double sliderTravel() const { return number(field("track"), "height") - number(field("slider"), "height"); }
    void showParts() const
    {
        const vm::Atom shown = contentRange() > 0 ? vm::kTrueAtom : vm::kFalseAtom;
        ScriptCalls::setMember(env, field("track"), "visible", shown);
        ScriptCalls::setMember(env, field("slider"), "visible", shown);
    }
    void unlisten(vm::Atom target, const char* type, const char* handler) const
    {
        ScriptCalls::call(env, target, "removeEventListener", {text(type), method(handler)});
    }
};

} // namespace

vm::Atom Bodies::Scrollbar_init(vm::VMObject* self, vm::VMObject* content, vm::VMObject* contentMask, vm::VMObject* track,
                                vm::VMObject* slider, double speed, vm::MethodEnv* env)
{
    const ScrollParts parts {self, env};
    for (auto [name, value] : {std::pair<const char*, vm::VMObject*>{"content", content}, {"contentMask", contentMask},
                               {"track", track}, {"slider", slider}})
        parts.setField(name, value ? value->toAtom() : vm::kNullObjectAtom);
    parts.setField("speed", vm::aotDoubleToAtom(env->core(), speed));
    if (content)
        ScriptCalls::setMember(env, content->toAtom(), "mask", contentMask ? contentMask->toAtom() : vm::kNullObjectAtom);
    for (vm::VMObject* part : {track, slider})
        if (part)
            ScriptCalls::setMember(env, part->toAtom(), "visible", vm::kFalseAtom);
    if (!parts.complete())
        return vm::kUndefinedAtom;
    // Slider and track show only while the content is taller than its window.
    parts.showParts();
    ScriptCalls::setMember(env, slider->toAtom(), "buttonMode", vm::kTrueAtom);
    ScriptCalls::listen(env, slider->toAtom(), "mouseDown", parts.method("onSliderDown"));
    const vm::Atom stage = parts.stage();
    if (!vm::atomIsNullOrUndefined(stage))
        ScriptCalls::listen(env, stage, "mouseWheel", parts.method("onWheel"));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Scrollbar_onSliderDown(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScrollParts parts {self, env};
    parts.setField("dragging", vm::kTrueAtom);
    const vm::Atom track = parts.field("track"), slider = parts.field("slider");
    // The slider moves only along the track.
    vm::Atom bounds[5] = {ScriptCalls::playerClass(env, ApiClassId::Rectangle), publicOf(env, track, "x"), publicOf(env, track, "y"),
                          vm::integerAtom(0), vm::aotDoubleToAtom(env->core(), std::max(0.0, parts.sliderTravel()))};
    const vm::Atom rectangle = static_cast<vm::ClassClosure*>(vm::atomPointer(bounds[0]))->construct(4, bounds);
    ScriptCalls::call(env, slider, "startDrag", {vm::kFalseAtom, rectangle});
    const vm::Atom stage = parts.stage();
    if (!vm::atomIsNullOrUndefined(stage))
        ScriptCalls::listen(env, stage, "mouseUp", parts.method("onStageUp"));
    ScriptCalls::listen(env, slider, "enterFrame", parts.method("onFrame"));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Scrollbar_onStageUp(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScrollParts parts {self, env};
    parts.setField("dragging", vm::kFalseAtom);
    const vm::Atom slider = parts.field("slider");
    ScriptCalls::call(env, slider, "stopDrag", {});
    const vm::Atom stage = parts.stage();
    if (!vm::atomIsNullOrUndefined(stage))
        parts.unlisten(stage, "mouseUp", "onStageUp");
    parts.unlisten(slider, "enterFrame", "onFrame");
    ScriptCalls::callMethod(env, self, "scrollContent");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Scrollbar_onFrame(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    const ScrollParts parts {self, env};
    if (parts.field("dragging") == vm::kTrueAtom)
        ScriptCalls::callMethod(env, self, "scrollContent");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Scrollbar_onWheel(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    const ScrollParts parts {self, env};
    if (!parts.complete() || !event)
        return vm::kUndefinedAtom;
    const vm::Atom slider = parts.field("slider");
    const double top = parts.number(parts.field("track"), "y");
    const double y = parts.number(slider, "y") - parts.number(event->toAtom(), "delta") * parts.fieldNumber("wheelStep");
    const double clamped = std::clamp(y, top, top + std::max(0.0, parts.sliderTravel()));
    ScriptCalls::setMember(env, slider, "y", vm::aotDoubleToAtom(env->core(), clamped));
    ScriptCalls::callMethod(env, self, "scrollContent");
    return vm::kUndefinedAtom;
}

// The content glides to where the slider's place on the track says; content that fits stays put.
vm::Atom Bodies::Scrollbar_scrollContent(vm::VMObject* self, vm::MethodEnv* env)
{
    const ScrollParts parts {self, env};
    if (!parts.complete())
        return vm::kUndefinedAtom;
    parts.showParts();
    const double range = parts.contentRange(), travel = parts.sliderTravel();
    if (range <= 0)
        return vm::kUndefinedAtom;
    const double fraction = travel > 0 ? (parts.number(parts.field("slider"), "y") - parts.number(parts.field("track"), "y")) / travel : 0;
    const double target = parts.number(parts.field("contentMask"), "y") - std::clamp(fraction, 0.0, 1.0) * range;
    vm::AotFrame frame(env);
    const vm::Atom ease = publicOf(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::Cubic), "easeOut");
    const vm::Atom pairs[] = {parts.text("y"), vm::aotDoubleToAtom(env->core(), target), parts.text("ease"), ease};
    const vm::Atom vars = vm::aotNewObject(&frame, 2, pairs)->toAtom();
    ScriptCalls::call(env, ScriptCalls::gameClass(frame, GameBlock::ClassName::QuickTween), "to",
                      {parts.field("content"), parts.field("speed"), vars});
    return vm::kUndefinedAtom;
}

} // namespace game::gameServices
