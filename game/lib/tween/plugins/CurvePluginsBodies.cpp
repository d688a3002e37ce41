// Bezier paths, the colour-matrix arithmetic of the colour-matrix filter plugin, and colour
// transforms.
#include "GameBlock.h"
#include "GameCurvePluginsBodies.h"
#include "GameSimplePluginsBodies.h"
#include "GameTweenPluginBodies.h"
#include "PlayerApiFixtureBlock.h"

#include "game/ScriptCalls.h"
#include "game/lib/tween/TweenFields.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <array>
#include <cmath>
#include <vector>

namespace game::gameCurvePlugins {

using ApiClassId = api::PlayerApiFixtureBlock::ClassId;
namespace f = tween;

namespace {

TweenMember bezierTarget {"_target"};
TweenMember orientData {"_orientData"};
TweenMember orient {"_orient"};
TweenMember future {"_future"};
TweenMember beziers {"_beziers"};
TweenMember bezierInit {"init"};
TweenMember propNames {"_propNames"};
TweenMember idMatrix {"_idMatrix"};
TweenMember lumR {"_lumR"};
TweenMember lumG {"_lumG"};
TweenMember lumB {"_lumB"};
TweenMember tintIgnoreAlpha {"_ignoreAlpha"};
TweenMember tintInit {"init"};

constexpr double kRadiansToDegrees = 57.2957795130823;
constexpr double kLookAhead = 0.01;

using Matrix = std::array<double, 20>;

void runBaseConstructor(vm::MethodEnv* env, vm::VMObject* self)
{
    vm::Atom values[1] = {self->toAtom()};
    env->vtable()->base()->init()->invoke(0, values);
}

double rounded(double value)
{
    return value > 0 ? double(int32_t(value + 0.5)) : double(int32_t(value - 0.5));
}

// The value of a path at progress n: its segment, then the quadratic curve within it.
double pathValue(TweenScript& s, vm::VMObject* segments, double n)
{
    const uint32_t count = s.length(segments);
    uint32_t index = n < 0 ? 0 : n >= 1 ? count - 1 : uint32_t(count * n);
    const double t = (n - index * (1.0 / count)) * count;
    vm::VMObject* segment = asObject(s.at(segments, index));
    const double b0 = s.toNumber(s.at(segment, 0));
    const double b1 = s.toNumber(s.at(segment, 1));
    const double b2 = s.toNumber(s.at(segment, 2));
    return b0 + t * (2 * (1 - t) * (b1 - b0) + t * (b2 - b0));
}

void writePath(TweenScript& s, vm::VMObject* self, double n)
{
    const vm::Atom paths = s.get(self, beziers);
    const vm::Atom target = s.get(self, bezierTarget);
    const bool round = s.flag(self, f::plRound);
    s.forEachKey(paths, [&](vm::Atom key) {
        vm::String* name = s.core->internAtom(key);
        vm::VMObject* segments = asObject(s.prop(paths, name));
        const uint32_t count = segments ? s.length(segments) : 0;
        if (count == 0)
            return;
        double value;
        if (n == 1) {
            value = s.toNumber(s.at(asObject(s.at(segments, count - 1)), 2));
        } else {
            value = pathValue(s, segments, n);
            if (round)
                value = rounded(value);
        }
        s.setProp(target, name, s.num(value));
    });
}

Matrix matrixOf(TweenScript& s, vm::VMObject* array)
{
    Matrix m {};
    for (uint32_t i = 0; i < m.size(); ++i)
        m[i] = s.toNumber(s.at(array, i));
    return m;
}

vm::VMObject* arrayOf(TweenScript& s, const Matrix& m)
{
    vm::VMObject* array = s.newArray();
    for (const double value : m)
        s.push(array, s.num(value));
    return array;
}

// m2 first, then m; the offsets of m lose their fraction, as the library always has.
Matrix multiply(const Matrix& m, const Matrix& m2)
{
    Matrix r {};
    for (int y = 0; y < 4; ++y) {
        const int i = y * 5;
        for (int x = 0; x < 5; ++x) {
            const double offset = x == 4 ? double(int64_t(m[i + 4])) : 0;
            r[i + x] = m[i] * m2[x] + m[i + 1] * m2[x + 5] + m[i + 2] * m2[x + 10] + m[i + 3] * m2[x + 15] + offset;
        }
    }
    return r;
}

struct Luminance {
    double r, g, b;
};

Luminance luminance(TweenScript& s, vm::VMObject* type)
{
    return {s.number(type, lumR), s.number(type, lumG), s.number(type, lumB)};
}

// The setter's own matrix applied after m; m itself when n is not a number.
vm::VMObject* applyAfter(TweenScript& s, vm::VMObject* m, double n, const Matrix& own)
{
    if (std::isnan(n) || !TweenScript::asArray(m ? m->toAtom() : vm::kNullObjectAtom))
        return m;
    return arrayOf(s, multiply(own, matrixOf(s, m)));
}

} // namespace

// --- Bezier paths ---

vm::Atom Bodies::BezierPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    TweenScript s(env);
    s.setObject(self, future, s.newObject());
    runBaseConstructor(env, self);
    s.set(self, f::plPropName, s.strAtom("bezier"));
    s.setObject(self, f::plOverwriteProps, s.newArray());
    return vm::kUndefinedAtom;
}

int32_t Bodies::BezierPlugin_onInitTween(vm::VMObject* self, vm::Atom, vm::Atom value, vm::VMObject* tween, vm::MethodEnv* env)
{
    if (!TweenScript::asArray(value))
        return 0;
    TweenScript s(env);
    s.call(self, bezierInit, {tween->toAtom(), value, vm::kFalseAtom});
    return 1;
}

vm::Atom Bodies::BezierPlugin_init(vm::VMObject* self, vm::VMObject* tween, vm::VMObject* points, int32_t through, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom target = s.get(tween, f::target);
    s.set(self, bezierTarget, target);
    vm::Atom settings = s.get(tween, f::vars);
    const vm::Atom exposed = s.prop(settings, "exposedVars");
    if (!vm::atomIsNullOrUndefined(exposed) && s.looseEquals(s.prop(exposed, "isTV"), vm::kTrueAtom))
        settings = exposed;
    const vm::Atom orientation = s.prop(settings, "orientToBezier");
    if (s.looseEquals(orientation, vm::kTrueAtom)) {
        vm::VMObject* record = s.newArray({s.strAtom("x"), s.strAtom("y"), s.strAtom("rotation"), s.core->intToAtom(0), s.num(kLookAhead)});
        s.setObject(self, orientData, s.newArray({record->toAtom()}));
        s.setFlag(self, orient, true);
    } else if (TweenScript::asArray(orientation)) {
        s.set(self, orientData, orientation);
        s.setFlag(self, orient, true);
    }
    // Every property's values: its start, then one per point; text is an offset from the start.
    vm::VMObject* values = s.newObject();
    auto pointValue = [&](vm::String* name, vm::Atom given) {
        return s.isNumber(given) ? given : s.num(s.toNumber(s.prop(target, name)) + s.toNumber(given));
    };
    std::vector<vm::String*> names;
    for (uint32_t i = 0, n = points ? s.length(points) : 0; i < n; ++i) {
        const vm::Atom point = s.at(points, i);
        std::vector<vm::Atom> keys;
        s.forEachKey(point, [&](vm::Atom key) { keys.push_back(key); });
        for (const vm::Atom key : keys) {
            vm::String* name = s.core->internAtom(key);
            vm::VMObject* list = TweenScript::asArray(s.prop(values->toAtom(), name));
            if (!list) {
                list = s.newArray({s.prop(target, name)});
                s.setProp(values->toAtom(), name, list->toAtom());
                names.push_back(name);
            }
            s.push(list, pointValue(name, s.prop(point, name)));
        }
    }
    vm::VMObject* overwritten = s.object(self, f::plOverwriteProps);
    for (vm::String* name : names) {
        s.push(overwritten, name->toAtom());
        const vm::Atom end = s.prop(settings, name);
        if (vm::atomIsNullOrUndefined(end))
            continue;
        // An end value beside the points ends the path; the tween no longer moves it itself.
        s.push(asObject(s.prop(values->toAtom(), name)), pointValue(name, end));
        vm::VMObject* kill = s.newObject();
        s.setProp(kill->toAtom(), name, vm::kTrueAtom);
        s.call(tween, f::killVars, {kill->toAtom(), vm::kFalseAtom});
        s.remove(settings, name->toAtom());
    }
    s.set(self, beziers, s.callMethod(s.gameClass(GameBlock::ClassName::BezierPlugin), "parseBeziers", {values->toAtom(), s.boolean(through)}));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BezierPlugin_static_parseBeziers(vm::VMObject*, vm::Atom props, int32_t through, vm::MethodEnv* env)
{
    TweenScript s(env);
    vm::VMObject* all = s.newObject();
    std::vector<vm::Atom> keys;
    s.forEachKey(props, [&](vm::Atom key) { keys.push_back(key); });
    for (const vm::Atom key : keys) {
        vm::String* name = s.core->internAtom(key);
        vm::VMObject* list = TweenScript::asArray(s.prop(props, name));
        std::vector<double> a;
        for (uint32_t i = 0, n = list ? s.length(list) : 0; i < n; ++i)
            a.push_back(s.toNumber(s.at(list, i)));
        std::vector<std::array<double, 3>> b;
        const size_t n = a.size();
        if (!through) {
            if (n >= 4) {
                b.push_back({a[0], a[1], (a[1] + a[2]) * 0.5});
                for (size_t i = 2; i + 2 < n; ++i)
                    b.push_back({b[i - 2][2], a[i], (a[i] + a[i + 1]) * 0.5});
                b.push_back({b.back()[2], a[n - 2], a[n - 1]});
            } else if (n == 3) {
                b.push_back({a[0], a[1], a[2]});
            } else if (n == 2) {
                b.push_back({a[0], (a[0] + a[1]) * 0.5, a[1]});
            }
        } else if (n > 2) {
            b.push_back({a[0], a[1] + (a[2] - a[0]) * -0.25, a[1]});
            for (size_t i = 1; i + 1 < n; ++i)
                b.push_back({a[i], a[i] + (a[i] - b[i - 1][1]), a[i + 1]});
        } else if (n == 2) {
            b.push_back({a[0], (a[0] + a[1]) * 0.5, a[1]});
        }
        vm::VMObject* segments = s.newArray();
        for (const auto& segment : b)
            s.push(segments, s.newArray({s.num(segment[0]), s.num(segment[1]), s.num(segment[2])})->toAtom());
        s.setProp(all->toAtom(), name, segments->toAtom());
    }
    return all->toAtom();
}

vm::Atom Bodies::BezierPlugin_killProps(vm::VMObject* self, vm::Atom lookup, vm::MethodEnv* env)
{
    TweenScript s(env);
    const vm::Atom paths = s.get(self, beziers);
    std::vector<vm::Atom> keys;
    s.forEachKey(paths, [&](vm::Atom key) { keys.push_back(s.core->internAtom(key)->toAtom()); });
    for (const vm::Atom key : keys)
        if (s.hasKey(lookup, key))
            s.remove(paths, key);
    return GameTweenPluginBodies::TweenPlugin_killProps(self, lookup, env);
}

vm::Atom Bodies::BezierPlugin_set_changeFactor(vm::VMObject* self, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    writePath(s, self, n);
    if (!s.flag(self, orient))
        return vm::kUndefinedAtom;
    const vm::Atom target = s.get(self, bezierTarget);
    vm::VMObject* records = s.object(self, orientData);
    vm::VMObject* old = s.newObject();
    auto text = [&](vm::VMObject* record, uint32_t at) { return s.core->internAtom(s.at(record, at)); };
    for (uint32_t i = s.length(records); i-- > 0;) {
        vm::VMObject* record = asObject(s.at(records, i));
        for (uint32_t at : {0u, 1u})
            s.setProp(old->toAtom(), text(record, at), s.prop(target, text(record, at)));
    }
    // A look-ahead pass into the scratch object gives the direction of travel.
    const bool round = s.flag(self, f::plRound);
    const vm::Atom ahead = s.get(self, future);
    s.set(self, bezierTarget, ahead);
    s.setFlag(self, f::plRound, false);
    for (uint32_t i = s.length(records); i-- > 0;) {
        vm::VMObject* record = asObject(s.at(records, i));
        const vm::Atom step = s.at(record, 4);
        writePath(s, self, n + (s.truthy(step) ? s.toNumber(step) : kLookAhead));
        double add = s.toNumber(s.at(record, 3));
        if (std::isnan(add))
            add = 0;
        const double dy = s.toNumber(s.prop(ahead, text(record, 1))) - s.toNumber(s.prop(old->toAtom(), text(record, 1)));
        const double dx = s.toNumber(s.prop(ahead, text(record, 0))) - s.toNumber(s.prop(old->toAtom(), text(record, 0)));
        s.setProp(target, text(record, 2), s.num(std::atan2(dy, dx) * kRadiansToDegrees + add));
    }
    s.set(self, bezierTarget, target);
    s.setFlag(self, f::plRound, round);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::BezierThroughPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    runBaseConstructor(env, self);
    TweenScript s(env);
    s.set(self, f::plPropName, s.strAtom("bezierThrough"));
    return vm::kUndefinedAtom;
}

int32_t Bodies::BezierThroughPlugin_onInitTween(vm::VMObject* self, vm::Atom, vm::Atom value, vm::VMObject* tween, vm::MethodEnv* env)
{
    if (!TweenScript::asArray(value))
        return 0;
    TweenScript s(env);
    s.call(self, bezierInit, {tween->toAtom(), value, vm::kTrueAtom});
    return 1;
}

// --- Colour matrices ---

vm::Atom Bodies::ColorMatrixFilterPlugin_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    ColorMatrixFilterPlugin_storeConstants(self, env);
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    TweenScript s(env);
    s.setObject(self, propNames, s.newArray());
    s.setObject(self, idMatrix, arrayOf(s, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}));
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ColorMatrixFilterPlugin_static_applyMatrix(vm::VMObject*, vm::VMObject* m, vm::VMObject* m2, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!m || !m->asArray() || !m2 || !m2->asArray())
        return m2;
    return arrayOf(s, multiply(matrixOf(s, m), matrixOf(s, m2)));
}

vm::VMObject* Bodies::ColorMatrixFilterPlugin_static_setBrightness(vm::VMObject*, vm::VMObject* m, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    const double o = n * 100 - 100;
    return applyAfter(s, m, n, {1, 0, 0, 0, o, 0, 1, 0, 0, o, 0, 0, 1, 0, o, 0, 0, 0, 1, 0});
}

vm::VMObject* Bodies::ColorMatrixFilterPlugin_static_setContrast(vm::VMObject*, vm::VMObject* m, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    const double scale = n + 0.01;
    const double o = 128 * (1 - scale);
    return applyAfter(s, m, n, {scale, 0, 0, 0, o, 0, scale, 0, 0, o, 0, 0, scale, 0, o, 0, 0, 0, 1, 0});
}

vm::VMObject* Bodies::ColorMatrixFilterPlugin_static_setSaturation(vm::VMObject* self, vm::VMObject* m, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    const Luminance l = luminance(s, self);
    const double r = (1 - n) * l.r, g = (1 - n) * l.g, b = (1 - n) * l.b;
    return applyAfter(s, m, n, {r + n, g, b, 0, 0, r, g + n, b, 0, 0, r, g, b + n, 0, 0, 0, 0, 0, 1, 0});
}

vm::VMObject* Bodies::ColorMatrixFilterPlugin_static_setHue(vm::VMObject* self, vm::VMObject* m, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    const Luminance l = luminance(s, self);
    const double a = M_PI / 180 * n;
    const double c = std::cos(a), sn = std::sin(a);
    return applyAfter(s, m, n,
                      {l.r + c * (1 - l.r) - sn * l.r, l.g - c * l.g - sn * l.g, l.b - c * l.b + sn * (1 - l.b), 0, 0,
                       l.r - c * l.r + 0.143 * sn, l.g + c * (1 - l.g) + 0.14 * sn, l.b - c * l.b - 0.283 * sn, 0, 0,
                       l.r - c * l.r - sn * (1 - l.r), l.g - c * l.g + sn * l.g, l.b + c * (1 - l.b) + sn * l.b, 0, 0,
                       0, 0, 0, 1, 0});
}

vm::VMObject* Bodies::ColorMatrixFilterPlugin_static_setThreshold(vm::VMObject* self, vm::VMObject* m, double n, vm::MethodEnv* env)
{
    TweenScript s(env);
    const Luminance l = luminance(s, self);
    const double r = 256 * l.r, g = 256 * l.g, b = 256 * l.b, o = -256 * n;
    return applyAfter(s, m, n, {r, g, b, 0, o, r, g, b, 0, o, r, g, b, 0, o, 0, 0, 0, 1, 0});
}

vm::VMObject* Bodies::ColorMatrixFilterPlugin_static_colorize(vm::VMObject* self, vm::VMObject* m, double color, double amount,
                                                              vm::MethodEnv* env)
{
    TweenScript s(env);
    if (std::isnan(amount))
        amount = 1;
    const Luminance l = luminance(s, self);
    const int32_t rgb = std::isnan(color) ? 0 : s.toInt(s.num(color));
    const double r = ((rgb >> 16) & 0xFF) / 255.0 * amount;
    const double g = ((rgb >> 8) & 0xFF) / 255.0 * amount;
    const double b = (rgb & 0xFF) / 255.0 * amount;
    const double keep = 1 - amount;
    return applyAfter(s, m, color,
                      {keep + r * l.r, r * l.g, r * l.b, 0, 0, g * l.r, keep + g * l.g, g * l.b, 0, 0, b * l.r, b * l.g, keep + b * l.b,
                       0, 0, 0, 0, 0, 1, 0});
}

// --- Colour transforms ---

vm::Atom Bodies::ColorTransformPlugin_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    runBaseConstructor(env, self);
    TweenScript s(env);
    s.set(self, f::plPropName, s.strAtom("colorTransform"));
    return vm::kUndefinedAtom;
}

int32_t Bodies::ColorTransformPlugin_onInitTween(vm::VMObject* self, vm::Atom target, vm::Atom value, vm::VMObject* tween, vm::MethodEnv* env)
{
    TweenScript s(env);
    if (!s.instanceOf(target, ScriptCalls::playerClass(env, ApiClassId::DisplayObject)))
        return 0;
    const vm::Atom end = s.prop(s.prop(target, "transform"), "colorTransform");
    std::vector<vm::Atom> keys;
    s.forEachKey(value, [&](vm::Atom key) { keys.push_back(s.core->internAtom(key)->toAtom()); });
    for (const vm::Atom key : keys) {
        vm::String* name = s.core->internAtom(key);
        const vm::Atom given = s.prop(value, name);
        if (name == s.str("tint") || name == s.str("color")) {
            if (!vm::atomIsNullOrUndefined(given))
                s.setProp(end, "color", s.core->intToAtom(s.toInt(given)));
        } else if (name != s.str("tintAmount") && name != s.str("exposure") && name != s.str("brightness")) {
            s.setProp(end, name, given);
        }
    }
    auto setColours = [&](double multiplier, auto offset) {
        for (const char* channel : {"red", "green", "blue"}) {
            const std::string c = channel;
            s.setProp(end, (c + "Offset").c_str(), s.num(offset((c + "Offset").c_str())));
            s.setProp(end, (c + "Multiplier").c_str(), s.num(multiplier));
        }
    };
    const double tintAmount = s.toNumber(s.prop(value, "tintAmount"));
    const double exposure = s.toNumber(s.prop(value, "exposure"));
    const double brightness = s.toNumber(s.prop(value, "brightness"));
    if (!std::isnan(tintAmount)) {
        const double multipliers = s.toNumber(s.prop(end, "redMultiplier")) + s.toNumber(s.prop(end, "greenMultiplier")) +
                                   s.toNumber(s.prop(end, "blueMultiplier"));
        const double ratio = tintAmount / (1 - multipliers / 3);
        setColours(1 - tintAmount, [&](const char* offset) { return s.toNumber(s.prop(end, offset)) * ratio; });
    } else if (!std::isnan(exposure)) {
        setColours(1, [&](const char*) { return 255 * (exposure - 1); });
    } else if (!std::isnan(brightness)) {
        setColours(1 - std::fabs(brightness - 1), [&](const char*) { return std::max(0.0, (brightness - 1) * 255); });
    }
    const bool tweenAlpha = s.prop(s.get(tween, f::vars), "alpha") != vm::kUndefinedAtom;
    s.setFlag(self, tintIgnoreAlpha, tweenAlpha && s.prop(value, "alphaMultiplier") == vm::kUndefinedAtom);
    s.call(self, tintInit, {target, end});
    return 1;
}

} // namespace game::gameCurvePlugins
