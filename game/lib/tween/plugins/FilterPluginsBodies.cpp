// The filter plugins: one filter of a display object's filter list, found or added, tweened and
// written back on every update. The display object hands out and takes in copies, so the list is read
// and assigned whole each time.
#include "GameBlock.h"
#include "GameCurvePluginsBodies.h"
#include "GameSimplePluginsBodies.h"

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
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace game::gameCurvePlugins {

namespace f = tween;

namespace {

TweenMember filterTarget {"_target"};
TweenMember filterType {"_type"};
TweenMember filterObject {"_filter"};
TweenMember filterIndex {"_index"};
TweenMember filterRemove {"_remove"};
TweenMember filterIdMatrix {"_idMatrix"};
TweenMember matrixValues {"_matrix"};
TweenMember matrixTween {"_matrixTween"};
TweenMember initFilter {"initFilter"};
TweenMember arrayInit {"init"};
TweenMember initColor {"initColor"};

using Fields = std::initializer_list<std::pair<const char*, vm::Atom>>;

// An entry of the plugin's filter class.
bool isKind(TweenScript& s, vm::VMObject* plugin, vm::Atom entry)
{
    return s.instanceOf(entry, s.get(plugin, filterType));
}

// The last entry of the list of this plugin's kind, or -1.
int32_t lastOfKind(TweenScript& s, vm::VMObject* plugin, vm::VMObject* filters)
{
    for (uint32_t i = s.length(filters); i-- > 0;)
        if (isKind(s, plugin, s.at(filters, i)))
            return int32_t(i);
    return -1;
}

vm::VMObject* filterList(TweenScript& s, vm::VMObject* plugin)
{
    vm::VMObject* filters = TweenScript::asArray(s.prop(s.get(plugin, filterTarget), "filters"));
    return filters ? filters : s.newArray();
}

// A new filter of the class with the fields set, in order, through its setters.
vm::Atom newFilter(TweenScript& s, vm::Atom type, Fields fields)
{
    const vm::Atom filter = s.construct(type, {});
    for (const auto& [name, value] : fields)
        s.setProp(filter, name, value);
    return filter;
}

// The plugin's filter class, kept in _type for the list searches.
vm::Atom useType(TweenScript& s, vm::VMObject* plugin, const char* qualifiedName)
{
    const vm::Atom type = s.definition(qualifiedName);
    s.set(plugin, filterType, type);
    return type;
}

int32_t qualityOf(TweenScript& s, vm::Atom value)
{
    const int32_t quality = s.toInt(s.prop(value, "quality"));
    return quality == 0 ? 2 : quality;
}

void constructFilterPlugin(TweenScript& s, vm::VMObject* self, const char* key)
{
    vm::Invoker::storeSlotDefaults(s.env, self->toAtom());
    vm::Atom values[1] = {self->toAtom()};
    s.env->vtable()->base()->init()->invoke(0, values);
    s.set(self, f::plPropName, s.strAtom(key));
    s.setObject(self, f::plOverwriteProps, s.newArray({s.strAtom(key)}));
}

// Each filter class keeps the names it tweens in a private static of its own.
void storeNames(TweenScript& s, vm::VMObject* type, std::initializer_list<const char*> names)
{
    vm::VMObject* list = s.newArray();
    for (const char* name : names)
        s.push(list, s.strAtom(name));
    type->coerceAndSetSlot(ScriptCalls::slotNamed(type, "_propNames"), list->toAtom());
}

vm::Atom namesOf(TweenScript& s, uint32_t className)
{
    vm::VMObject* type = asObject(s.gameClass(className));
    return type->getSlotAtom(ScriptCalls::slotNamed(type, "_propNames"));
}

int32_t startFilter(TweenScript& s, vm::VMObject* self, vm::Atom target, vm::Atom value, vm::Atom filter, uint32_t className)
{
    s.set(self, filterTarget, target);
    s.call(self, initFilter, {value, filter, namesOf(s, className)});
    return 1;
}

} // namespace

vm::Atom Bodies::FilterPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FilterPlugin_initFilter(vm::VMObject* self, vm::Atom props, vm::VMObject* defaultFilter, vm::VMObject* names,
                                         vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* filters = filterList(s, self);
    // A filter given as the value has only end values, no options.
    const bool isFilter = s.instanceOf(props, s.definition("skellan.filters.BitmapFilter"));
    const vm::Atom extras = isFilter ? s.newObject()->toAtom() : props;
    const vm::Atom given = s.prop(extras, "index");
    int32_t index = vm::atomIsNullOrUndefined(given) ? lastOfKind(s, self, filters) : s.toInt(given);
    if (index < 0 || vm::atomIsNullOrUndefined(s.at(filters, uint32_t(index))) ||
        s.looseEquals(s.prop(extras, "addFilter"), vm::kTrueAtom)) {
        index = vm::atomIsNullOrUndefined(given) ? int32_t(s.length(filters)) : s.toInt(given);
        s.setAt(filters, uint32_t(index), defaultFilter ? defaultFilter->toAtom() : vm::kNullObjectAtom);
        s.setProp(s.get(self, filterTarget), "filters", filters->toAtom());
    }
    s.set(self, filterIndex, s.core->intToAtom(index));
    const vm::Atom filter = s.at(filters, uint32_t(index));
    s.set(self, filterObject, filter);
    if (s.looseEquals(s.prop(extras, "remove"), vm::kTrueAtom)) {
        s.setFlag(self, filterRemove, true);
        s.setProp(self->toAtom(), "onComplete", s.prop(self->toAtom(), "onCompleteTween"));
    }
    vm::VMObject* records = s.object(self, f::plTweens);
    for (uint32_t i = names ? s.length(names) : 0; i-- > 0;) {
        vm::String* name = s.core->internAtom(s.at(names, i));
        if (!s.hasKey(props, name->toAtom()))
            continue;
        const vm::Atom end = s.prop(props, name);
        const vm::Atom now = s.prop(filter, name);
        if (s.looseEquals(now, end))
            continue;
        const char* text = nullptr;
        for (const char* colour : {"color", "highlightColor", "shadowColor"})
            if (name == s.str(colour))
                text = colour;
        if (text) {
            // Colours blend channel by channel.
            const vm::Atom colours = s.construct(s.gameClass(GameBlock::ClassName::HexColorsPlugin), {});
            s.call(asObject(colours), initColor,
                   {filter, name->toAtom(), s.core->uintToAtom(uint32_t(s.toInt(now))), s.core->uintToAtom(uint32_t(s.toInt(end)))});
            s.push(records, s.construct(s.gameClass(GameBlock::ClassName::PropTween),
                                        {colours, s.strAtom("changeFactor"), s.num(0), s.num(1), name->toAtom(), vm::kFalseAtom,
                                         vm::kNullObjectAtom, s.core->intToAtom(0)}));
        } else if (name == s.str("quality") || name == s.str("inner") || name == s.str("knockout") || name == s.str("hideObject")) {
            s.setProp(filter, name, end);
        } else {
            s.call(self, f::plAddTween, {filter, name->toAtom(), s.num(s.toNumber(now)), end, name->toAtom()});
        }
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FilterPlugin_onCompleteTween(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!s.flag(self, filterRemove))
        return vm::kUndefinedAtom;
    vm::VMObject* filters = filterList(s, self);
    int32_t index = s.integer(self, filterIndex);
    if (index < 0 || !isKind(s, self, s.at(filters, uint32_t(index))))
        index = lastOfKind(s, self, filters);
    if (index >= 0)
        s.removeAt(filters, uint32_t(index));
    s.setProp(s.get(self, filterTarget), "filters", filters->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FilterPlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* records = s.object(self, f::plTweens);
    for (uint32_t i = s.length(records); i-- > 0;) {
        vm::VMObject* pt = asObject(s.at(records, i));
        s.setProp(s.get(pt, f::ptTarget), s.core->internAtom(s.get(pt, f::ptProperty)),
                  s.num(s.number(pt, f::ptStart) + s.number(pt, f::ptChange) * n));
    }
    vm::VMObject* filters = filterList(s, self);
    int32_t index = s.integer(self, filterIndex);
    if (index < 0 || !isKind(s, self, s.at(filters, uint32_t(index)))) {
        // The list changed since the tween started: the last filter of the kind, or a new entry.
        const int32_t found = lastOfKind(s, self, filters);
        index = found >= 0 ? found : int32_t(s.length(filters));
        s.set(self, filterIndex, s.core->intToAtom(index));
    }
    s.setAt(filters, uint32_t(index), s.get(self, filterObject));
    s.setProp(s.get(self, filterTarget), "filters", filters->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BlurFilterPlugin_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    BlurFilterPlugin_storeConstants(self, env);
    TweenScript s(env);
    storeNames(s, self, {"blurX", "blurY", "quality"});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BlurFilterPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructFilterPlugin(s, self, "blurFilter");
    return vm::kUndefinedAtom;
}

int32_t Bodies::BlurFilterPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom type = useType(s, self, "skellan.filters.BlurFilter");
    const vm::Atom filter = newFilter(s, type, {{"blurX", s.num(0)}, {"blurY", s.num(0)}, {"quality", s.core->intToAtom(qualityOf(s, value))}});
    return startFilter(s, self, target, value, filter, GameBlock::ClassName::BlurFilterPlugin);
}

vm::Atom Bodies::DropShadowFilterPlugin_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    DropShadowFilterPlugin_storeConstants(self, env);
    TweenScript s(env);
    storeNames(s, self, {"distance", "angle", "color", "alpha", "blurX", "blurY", "strength", "quality", "inner", "knockout", "hideObject"});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DropShadowFilterPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructFilterPlugin(s, self, "dropShadowFilter");
    return vm::kUndefinedAtom;
}

int32_t Bodies::DropShadowFilterPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*,
                                                   vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom type = useType(s, self, "skellan.filters.DropShadowFilter");
    auto flag = [&](const char* name) { return s.boolean(s.truthy(s.prop(value, name))); };
    const vm::Atom filter = newFilter(s, type, {{"distance", s.num(0)}, {"angle", s.num(45)}, {"color", s.num(0)}, {"alpha", s.num(0)},
                                          {"blurX", s.num(0)}, {"blurY", s.num(0)}, {"strength", s.num(1)},
                                          {"quality", s.core->intToAtom(qualityOf(s, value))}, {"inner", flag("inner")},
                                          {"knockout", flag("knockout")}, {"hideObject", flag("hideObject")}});
    return startFilter(s, self, target, value, filter, GameBlock::ClassName::DropShadowFilterPlugin);
}

vm::Atom Bodies::GlowFilterPlugin_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    GlowFilterPlugin_storeConstants(self, env);
    TweenScript s(env);
    storeNames(s, self, {"color", "alpha", "blurX", "blurY", "strength", "quality", "inner", "knockout"});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GlowFilterPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructFilterPlugin(s, self, "glowFilter");
    return vm::kUndefinedAtom;
}

int32_t Bodies::GlowFilterPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom type = useType(s, self, "skellan.filters.GlowFilter");
    double strength = s.toNumber(s.prop(value, "strength"));
    if (std::isnan(strength) || strength == 0)
        strength = 1;
    auto flag = [&](const char* name) { return s.boolean(s.truthy(s.prop(value, name))); };
    const vm::Atom filter = newFilter(s, type, {{"color", s.num(0xFFFFFF)}, {"alpha", s.num(0)}, {"blurX", s.num(0)}, {"blurY", s.num(0)},
                                          {"strength", s.num(strength)}, {"quality", s.core->intToAtom(qualityOf(s, value))},
                                          {"inner", flag("inner")}, {"knockout", flag("knockout")}});
    return startFilter(s, self, target, value, filter, GameBlock::ClassName::GlowFilterPlugin);
}

vm::Atom Bodies::BevelFilterPlugin_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    BevelFilterPlugin_storeConstants(self, env);
    TweenScript s(env);
    storeNames(s, self, {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha", "blurX", "blurY",
                         "strength", "quality"});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BevelFilterPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructFilterPlugin(s, self, "bevelFilter");
    return vm::kUndefinedAtom;
}

int32_t Bodies::BevelFilterPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom type = useType(s, self, "skellan.filters.BevelFilter");
    const vm::Atom filter =
        newFilter(s, type, {{"distance", s.num(0)}, {"angle", s.num(0)}, {"highlightColor", s.num(0xFFFFFF)}, {"highlightAlpha", s.num(0.5)},
                      {"shadowColor", s.num(0)}, {"shadowAlpha", s.num(0.5)}, {"blurX", s.num(2)}, {"blurY", s.num(2)},
                      {"strength", s.num(0)}, {"quality", s.core->intToAtom(qualityOf(s, value))}, {"type", s.strAtom("inner")},
                      {"knockout", vm::kFalseAtom}});
    return startFilter(s, self, target, value, filter, GameBlock::ClassName::BevelFilterPlugin);
}

vm::Atom Bodies::ColorMatrixFilterPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    TweenScript s(env);
    constructFilterPlugin(s, self, "colorMatrixFilter");
    return vm::kUndefinedAtom;
}

int32_t Bodies::ColorMatrixFilterPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject*,
                                                    vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* type = asObject(s.gameClass(GameBlock::ClassName::ColorMatrixFilterPlugin));
    auto copy = [&](vm::VMObject* matrix) {
        vm::VMObject* made = s.newArray();
        for (uint32_t i = 0, n = s.length(matrix); i < n; ++i)
            s.push(made, s.at(matrix, i));
        return made;
    };
    vm::VMObject* identity = s.object(type, filterIdMatrix);
    vm::VMObject* options = s.newObject();
    for (const char* name : {"remove", "index", "addFilter"})
        s.setProp(options->toAtom(), name, s.prop(value, name));
    s.set(self, filterTarget, target);
    const vm::Atom filterClass = useType(s, self, "skellan.filters.ColorMatrixFilter");
    s.call(self, initFilter, {options->toAtom(), newFilter(s, filterClass, {{"matrix", copy(identity)->toAtom()}}),
                              namesOf(s, GameBlock::ClassName::ColorMatrixFilterPlugin)});
    vm::VMObject* current = copy(asObject(s.prop(s.get(self, filterObject), "matrix")));
    s.setObject(self, matrixValues, current);

    vm::VMObject* end = TweenScript::asArray(s.prop(value, "matrix"));
    if (!end) {
        end = copy(s.looseEquals(s.prop(value, "relative"), vm::kTrueAtom) ? current : identity);
        for (const char* setter : {"setBrightness", "setContrast", "setHue", "setSaturation", "setThreshold"}) {
            const std::string key = std::string(setter + 3);
            std::string lower = key;
            lower[0] = char(lower[0] - 'A' + 'a');
            end = asObject(s.callMethod(type->toAtom(), setter, {end->toAtom(), s.num(s.toNumber(s.prop(value, lower.c_str())))}));
        }
        const double colour = s.toNumber(s.prop(value, "colorize"));
        if (!std::isnan(colour))
            end = asObject(s.callMethod(type->toAtom(), "colorize", {end->toAtom(), s.num(colour), s.num(s.toNumber(s.prop(value, "amount")))}));
    }
    const vm::Atom blend = s.construct(s.gameClass(GameBlock::ClassName::EndArrayPlugin), {});
    s.call(asObject(blend), arrayInit, {current->toAtom(), end->toAtom()});
    s.set(self, matrixTween, blend);
    return 1;
}

vm::Atom Bodies::ColorMatrixFilterPlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    s.setProp(s.get(self, matrixTween), "changeFactor", s.num(n));
    s.setProp(s.get(self, filterObject), "matrix", s.get(self, matrixValues));
    return FilterPlugin_set_changeFactor(self, n, env);
}

} // namespace game::gameCurvePlugins
