// The small plugins: fading with hiding, shortest rotation, visibility, frames and labels, volume,
// rounding, colour values, tint and whole arrays.
#include "GameBlock.h"
#include "GameSimplePluginsBodies.h"
#include "GameTweenPluginBodies.h"
#include "PlayerApiFixtureBlock.h"

#include "api/natives/system/SkellanUtilScript.h"
#include "game/ScriptCalls.h"
#include "game/lib/tween/TweenFields.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <vector>

namespace game::gameSimplePlugins {

using PluginBodies = GameTweenPluginBodies;
using ApiClassId = api::PlayerApiFixtureBlock::ClassId;
namespace f = tween;

namespace {

TweenMember autoAlphaTarget {"_target"};
TweenMember ignoreVisible {"_ignoreVisible"};
TweenMember visibleTarget {"_target"};
TweenMember visibleTween {"_tween"};
TweenMember visibleValue {"_visible"};
TweenMember visibleInitial {"_initVal"};
TweenMember frameTarget {"_target"};
TweenMember frameValue {"frame"};
TweenMember volumeTarget {"_target"};
TweenMember volumeTransform {"_st"};
TweenMember colors {"_colors"};
TweenMember tintTransform {"_transform"};
TweenMember tintColors {"_ct"};
TweenMember ignoreAlpha {"_ignoreAlpha"};
TweenMember tintProps {"_props"};
TweenMember tintInit {"init"};
TweenMember arrayValues {"_a"};
TweenMember arrayInfo {"_info"};
TweenMember arrayInit {"init"};
TweenMember infoIndex {"index"};
TweenMember infoStart {"start"};
TweenMember infoChange {"change"};
TweenMember initRotation {"initRotation"};
TweenMember initColor {"initColor"};

constexpr const char* kOldRotationSyntax =
    "WARNING: You appear to be using the old shortRotation syntax. Instead of passing a number, please pass an object with "
    "properties that correspond to the rotations values For example, FullTween.to(mc, 2, {shortRotation:{rotationX:-170, "
    "rotationY:25}})";

constexpr const char* kTintProperties[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                           "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};

// The base constructors, then the plugin's key, the names it takes over and its rounding.
void constructPlugin(TweenScript& s, vm::VMObject* self, const char* key, std::initializer_list<const char*> names, bool round = false)
{
    vm::Invoker::storeSlotDefaults(s.env, self->toAtom());
    vm::Atom values[1] = {self->toAtom()};
    s.env->vtable()->base()->init()->invoke(0, values);
    s.set(self, f::plPropName, s.strAtom(key));
    vm::VMObject* overwritten = s.newArray();
    for (const char* name : names)
        s.push(overwritten, s.strAtom(name));
    s.setObject(self, f::plOverwriteProps, overwritten);
    if (round)
        s.setFlag(self, f::plRound, true);
}

void addTween(TweenScript& s, vm::VMObject* self, vm::Atom object, const char* property, double start, vm::Atom end)
{
    s.call(self, f::plAddTween, {object, s.strAtom(property), s.num(start), end, s.strAtom(property)});
}

vm::VMObject* overwriteProps(TweenScript& s, vm::VMObject* self)
{
    return s.object(self, f::plOverwriteProps);
}

// Halves go away from zero.
double rounded(double value)
{
    return value > 0 ? double(int32_t(value + 0.5)) : double(int32_t(value - 0.5));
}

} // namespace

// --- Fading with hiding ---

vm::Atom Bodies::AutoAlphaPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructPlugin(s, self, "autoAlpha", {"alpha", "visible"});
    return vm::kUndefinedAtom;
}

int32_t Bodies::AutoAlphaPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.set(self, autoAlphaTarget, target);
    addTween(s, self, target, "alpha", s.toNumber(s.prop(target, "alpha")), value);
    return 1;
}

vm::Atom Bodies::AutoAlphaPlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.call(self, f::plUpdateTweens, {s.num(n)});
    if (!s.flag(self, ignoreVisible)) {
        const vm::Atom target = s.get(self, autoAlphaTarget);
        s.setProp(target, "visible", s.boolean(!s.looseEquals(s.prop(target, "alpha"), s.core->intToAtom(0))));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::AutoAlphaPlugin_killProps(vm::VMObject* self, vm::Atom lookup, vm::MethodEnv* env)
{
    PluginBodies::TweenPlugin_killProps(self, lookup, env);
    TweenScript s(env);
    s.setFlag(self, ignoreVisible, s.has(lookup, "visible"));
    return vm::kUndefinedAtom;
}

// --- Shortest rotation ---

vm::Atom Bodies::ShortRotationPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructPlugin(s, self, "shortRotation", {});
    return vm::kUndefinedAtom;
}

int32_t Bodies::ShortRotationPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (s.isNumber(value)) {
        vm::Atom warning = s.strAtom(kOldRotationSyntax);
        api::SkellanUtilScript::trace(self, &warning, 1);
        return 0;
    }
    std::vector<vm::Atom> keys;
    s.forEachKey(value, [&](vm::Atom key) { keys.push_back(s.core->internAtom(key)->toAtom()); });
    for (const vm::Atom key : keys) {
        vm::String* name = s.core->internAtom(key);
        s.call(self, initRotation, {target, key, s.num(s.toNumber(s.prop(target, name))), s.num(s.toNumber(s.prop(value, name)))});
    }
    return 1;
}

vm::Atom Bodies::ShortRotationPlugin_initRotation(vm::VMObject* self, vm::Atom target, vm::String* propName, double start, double end,
                                                  vm::MethodEnv* env)
{
    TweenScript s(env);
    double difference = std::fmod(end - start, 360);
    if (difference != std::fmod(difference, 180))
        difference = difference < 0 ? difference + 360 : difference - 360;
    const vm::Atom name = propName ? propName->toAtom() : vm::kNullStringAtom;
    s.call(self, f::plAddTween, {target, name, s.num(start), s.num(start + difference), name});
    s.push(overwriteProps(s, self), name);
    return vm::kUndefinedAtom;
}

// --- Visibility at the end ---

vm::Atom Bodies::VisiblePlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructPlugin(s, self, "visible", {"visible"});
    return vm::kUndefinedAtom;
}

int32_t Bodies::VisiblePlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject* tween, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.set(self, visibleTarget, target);
    s.setObject(self, visibleTween, tween);
    s.setFlag(self, visibleInitial, s.truthy(s.prop(target, "visible")));
    s.setFlag(self, visibleValue, s.truthy(value));
    return 1;
}

vm::Atom Bodies::VisiblePlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* tween = s.object(self, visibleTween);
    const double time = s.number(tween, f::time);
    const bool atEnd = n == 1 && (s.number(tween, f::duration) == time || time == 0);
    s.setProp(s.get(self, visibleTarget), "visible", s.boolean(s.flag(self, atEnd ? visibleValue : visibleInitial)));
    return vm::kUndefinedAtom;
}

// --- Frames and labels ---

vm::Atom Bodies::FramePlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructPlugin(s, self, "frame", {"frame", "frameLabel"}, true);
    return vm::kUndefinedAtom;
}

int32_t Bodies::FramePlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!s.instanceOf(target, ScriptCalls::playerClass(env, ApiClassId::MovieClip)) || std::isnan(s.toNumber(value)))
        return 0;
    s.set(self, frameTarget, target);
    const vm::Atom current = s.prop(target, "currentFrame");
    s.set(self, frameValue, current);
    addTween(s, self, self->toAtom(), "frame", s.toNumber(current), value);
    return 1;
}

vm::Atom Bodies::FramePlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.call(self, f::plUpdateTweens, {s.num(n)});
    s.callMethod(s.get(self, frameTarget), "gotoAndStop", {s.get(self, frameValue)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FrameLabelPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
    TweenScript s(env);
    s.set(self, f::plPropName, s.strAtom("frameLabel"));
    return vm::kUndefinedAtom;
}

int32_t Bodies::FrameLabelPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!s.instanceOf(target, ScriptCalls::playerClass(env, ApiClassId::MovieClip)))
        return 0;
    s.set(self, frameTarget, target);
    const int32_t current = s.toInt(s.prop(target, "currentFrame"));
    s.set(self, frameValue, s.core->intToAtom(current));
    vm::String* label = s.core->atomToString(value);
    int32_t end = current;
    if (vm::VMObject* labels = TweenScript::asArray(s.prop(target, "currentLabels"))) {
        for (uint32_t i = s.length(labels); i-- > 0;) {
            const vm::Atom entry = s.at(labels, i);
            if (s.looseEquals(s.prop(entry, "name"), label->toAtom())) {
                end = s.toInt(s.prop(entry, "frame"));
                break;
            }
        }
    }
    if (current != end)
        addTween(s, self, self->toAtom(), "frame", current, s.core->intToAtom(end));
    return 1;
}

// --- Volume ---

vm::Atom Bodies::VolumePlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructPlugin(s, self, "volume", {"volume"});
    return vm::kUndefinedAtom;
}

int32_t Bodies::VolumePlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (std::isnan(s.toNumber(value)) || !s.toplevel->objectHasOwnProperty(target, s.str("soundTransform")))
        return 0;
    s.set(self, volumeTarget, target);
    const vm::Atom transform = s.prop(target, "soundTransform");
    s.set(self, volumeTransform, transform);
    addTween(s, self, transform, "volume", s.toNumber(s.prop(transform, "volume")), value);
    return 1;
}

vm::Atom Bodies::VolumePlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.call(self, f::plUpdateTweens, {s.num(n)});
    s.setProp(s.get(self, volumeTarget), "soundTransform", s.get(self, volumeTransform));
    return vm::kUndefinedAtom;
}

// --- Rounding ---

vm::Atom Bodies::RoundPropsPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructPlugin(s, self, "roundProps", {}, true);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::RoundPropsPlugin_add(vm::VMObject* self, vm::Atom object, vm::String* propName, double start, double change,
                                      vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom name = propName ? propName->toAtom() : vm::kNullStringAtom;
    s.call(self, f::plAddTween, {object, name, s.num(start), s.num(start + change), name});
    s.push(overwriteProps(s, self), name);
    return vm::kUndefinedAtom;
}

// --- Colour values ---

vm::Atom Bodies::HexColorsPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructPlugin(s, self, "hexColors", {});
    s.setObject(self, colors, s.newArray());
    return vm::kUndefinedAtom;
}

int32_t Bodies::HexColorsPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    std::vector<vm::Atom> keys;
    s.forEachKey(value, [&](vm::Atom key) { keys.push_back(s.core->internAtom(key)->toAtom()); });
    for (const vm::Atom key : keys) {
        vm::String* name = s.core->internAtom(key);
        const uint32_t start = uint32_t(s.toInt(s.prop(target, name)));
        const uint32_t end = uint32_t(s.toInt(s.prop(value, name)));
        s.call(self, initColor, {target, key, s.core->uintToAtom(start), s.core->uintToAtom(end)});
    }
    return 1;
}

vm::Atom Bodies::HexColorsPlugin_initColor(vm::VMObject* self, vm::Atom target, vm::String* propName, uint32_t start, uint32_t end,
                                           vm::MethodEnv* env)
{
    if (start == end)
        return vm::kUndefinedAtom;
    TweenScript s(env);
    // Red is shifted without a mask, as the library always has.
    const int32_t red = int32_t(start) >> 16;
    const int32_t green = int32_t((start >> 8) & 0xFF);
    const int32_t blue = int32_t(start & 0xFF);
    const int32_t endRed = int32_t(end) >> 16;
    const int32_t endGreen = int32_t((end >> 8) & 0xFF);
    const int32_t endBlue = int32_t(end & 0xFF);
    const vm::Atom name = propName ? propName->toAtom() : vm::kNullStringAtom;
    auto i = [&](int32_t v) { return s.core->intToAtom(v); };
    s.push(s.object(self, colors),
           s.newArray({target, name, i(red), i(endRed - red), i(green), i(endGreen - green), i(blue), i(endBlue - blue)})->toAtom());
    s.push(overwriteProps(s, self), name);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::HexColorsPlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* records = s.object(self, colors);
    for (uint32_t i = s.length(records); i-- > 0;) {
        vm::VMObject* record = asObject(s.at(records, i));
        auto channel = [&](uint32_t at) {
            return int32_t(s.toNumber(s.at(record, at)) + n * s.toNumber(s.at(record, at + 1)));
        };
        const int32_t color = int32_t(uint32_t(channel(2)) << 16 | uint32_t(channel(4)) << 8 | uint32_t(channel(6)));
        s.setProp(s.at(record, 0), s.core->internAtom(s.at(record, 1)), s.core->intToAtom(color));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::HexColorsPlugin_killProps(vm::VMObject* self, vm::Atom lookup, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* records = s.object(self, colors);
    for (uint32_t i = s.length(records); i-- > 0;)
        if (!vm::atomIsNullOrUndefined(s.prop(lookup, s.core->internAtom(s.at(asObject(s.at(records, i)), 1)))))
            s.removeAt(records, i);
    return PluginBodies::TweenPlugin_killProps(self, lookup, env);
}

// --- Tint ---

vm::Atom Bodies::TintPlugin_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    TintPlugin_storeConstants(self, env);
    TweenScript s(env);
    vm::VMObject* names = s.newArray();
    for (const char* name : kTintProperties)
        s.push(names, s.strAtom(name));
    s.setObject(self, tintProps, names);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TintPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructPlugin(s, self, "tint", {"tint"});
    return vm::kUndefinedAtom;
}

int32_t Bodies::TintPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject* tween, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!s.instanceOf(target, ScriptCalls::playerClass(env, ApiClassId::DisplayObject)))
        return 0;
    const vm::Atom end = s.construct(ScriptCalls::playerClass(env, ApiClassId::ColorTransform), {});
    const vm::Atom removeTint = s.prop(s.get(tween, f::vars), "removeTint");
    if (!vm::atomIsNullOrUndefined(value) && !s.looseEquals(removeTint, vm::kTrueAtom))
        s.setProp(end, "color", s.core->uintToAtom(uint32_t(s.toInt(value))));
    s.setFlag(self, ignoreAlpha, true);
    s.call(self, tintInit, {target, end});
    return 1;
}

vm::Atom Bodies::TintPlugin_init(vm::VMObject* self, vm::VMObject* target, vm::VMObject* end, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom transform = s.prop(target->toAtom(), "transform");
    s.set(self, tintTransform, transform);
    const vm::Atom current = s.prop(transform, "colorTransform");
    s.set(self, tintColors, current);
    vm::VMObject* records = s.object(self, f::plTweens);
    const vm::Atom propTween = s.gameClass(GameBlock::ClassName::PropTween);
    vm::VMObject* names = s.object(asObject(s.gameClass(GameBlock::ClassName::TintPlugin)), tintProps);
    for (uint32_t i = s.length(names); i-- > 0;) {
        vm::String* name = s.core->internAtom(s.at(names, i));
        const double from = s.toNumber(s.prop(current, name));
        const double to = s.toNumber(s.prop(end->toAtom(), name));
        if (from != to)
            s.push(records, s.construct(propTween, {current, name->toAtom(), s.num(from), s.num(to - from), s.strAtom("tint"),
                                                    vm::kFalseAtom, vm::kNullObjectAtom, s.core->intToAtom(0)}));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TintPlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.call(self, f::plUpdateTweens, {s.num(n)});
    const vm::Atom transform = s.get(self, tintTransform);
    const vm::Atom colorsNow = s.get(self, tintColors);
    // A tint never changes the target's alpha.
    if (s.flag(self, ignoreAlpha)) {
        const vm::Atom fresh = s.prop(transform, "colorTransform");
        s.setProp(colorsNow, "alphaMultiplier", s.prop(fresh, "alphaMultiplier"));
        s.setProp(colorsNow, "alphaOffset", s.prop(fresh, "alphaOffset"));
    }
    s.setProp(transform, "colorTransform", colorsNow);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::RemoveTintPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
    TweenScript s(env);
    s.set(self, f::plPropName, s.strAtom("removeTint"));
    return vm::kUndefinedAtom;
}

// --- Whole arrays ---

vm::Atom Bodies::EndArrayPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructPlugin(s, self, "endArray", {"endArray"});
    s.setObject(self, arrayInfo, s.newArray());
    return vm::kUndefinedAtom;
}

int32_t Bodies::EndArrayPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!TweenScript::asArray(target) || !TweenScript::asArray(value))
        return 0;
    s.call(self, arrayInit, {target, value});
    return 1;
}

vm::Atom Bodies::EndArrayPlugin_init(vm::VMObject* self, vm::VMObject* start, vm::VMObject* end, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setObject(self, arrayValues, start);
    vm::VMObject* info = s.object(self, arrayInfo);
    const vm::Atom infoClass = s.gameClass(GameBlock::ClassName::ArrayTweenInfo);
    for (uint32_t i = end ? s.length(end) : 0; i-- > 0;) {
        const vm::Atom from = s.at(start, i);
        const vm::Atom to = s.at(end, i);
        if (s.looseEquals(from, to) || vm::atomIsNullOrUndefined(from))
            continue;
        const double startValue = s.toNumber(from);
        s.push(info, s.construct(infoClass, {s.core->uintToAtom(i), s.num(startValue), s.num(s.toNumber(to) - startValue)}));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::EndArrayPlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* values = s.object(self, arrayValues);
    vm::VMObject* info = s.object(self, arrayInfo);
    const bool round = s.flag(self, f::plRound);
    for (uint32_t i = info ? s.length(info) : 0; i-- > 0;) {
        vm::VMObject* entry = asObject(s.at(info, i));
        double value = s.number(entry, infoStart) + s.number(entry, infoChange) * n;
        if (round)
            value = rounded(value);
        s.setAt(values, uint32_t(s.integer(entry, infoIndex)), s.num(value));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ArrayTweenInfo_construct(vm::VMObject* self, uint32_t index, double start, double change, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
    TweenScript s(env);
    s.set(self, infoIndex, s.core->uintToAtom(index));
    s.setNumber(self, infoStart, start);
    s.setNumber(self, infoChange, change);
    return vm::kUndefinedAtom;
}

} // namespace game::gameSimplePlugins
