// The filter classes' constructors and clone: each assigns through the property setters in a fixed
// order, so every value passes the natives' conversions; clone reads the getters and constructs anew.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureFiltersBodies.h"

#include "api/natives/filters/ShaderFilterObject.h"
#include "api/script/ScriptPropertyAccess.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <initializer_list>
#include <vector>

namespace api::playerApiFixtureFilters {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

// The private _extendBy accessors are early bound, as compiled code calls a private member.
int32_t extensionEdge(vm::VMObject* self, const char* edge, vm::MethodEnv* env)
{
    vm::VMObject* box = static_cast<ShaderFilterObject*>(self)->extendBy();
    return env->core()->atomToInt32(env->toplevel()->getPublicProperty(box->toAtom(), env->core()->internConstantString(edge)));
}

// The Rectangle's edge setter keeps the opposite edge; the rectangle then goes back whole.
void setExtensionEdge(vm::VMObject* self, const char* edge, int32_t value, vm::MethodEnv* env)
{
    auto* filter = static_cast<ShaderFilterObject*>(self);
    vm::VMObject* box = filter->extendBy();
    env->toplevel()->setPublicProperty(box->toAtom(), env->core()->internConstantString(edge), env->core()->doubleToAtom(value));
    filter->setExtendBy(box);
}

} // namespace

vm::Atom Bodies::BitmapFilter_construct(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::BitmapFilter_clone(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return nullptr;
}

vm::Atom Bodies::DropShadowFilter_construct(vm::VMObject* self, double distance, double angle, uint32_t color, double alpha,
                                            double blurX, double blurY, double strength, int32_t quality, int32_t inner,
                                            int32_t knockout, int32_t hideObject, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess f(self, env);
    f.setNumber("distance", distance);
    f.setNumber("angle", angle);
    f.setUint("color", color);
    f.setNumber("alpha", alpha);
    f.setNumber("blurX", blurX);
    f.setNumber("blurY", blurY);
    f.setInt("quality", quality);
    f.setNumber("strength", strength);
    f.setBoolean("inner", inner);
    f.setBoolean("knockout", knockout);
    f.setBoolean("hideObject", hideObject);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::DropShadowFilter_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::DropShadowFilter, {"distance", "angle", "color", "alpha", "blurX", "blurY",
                                                                         "strength", "quality", "inner", "knockout", "hideObject"});
}

vm::Atom Bodies::GlowFilter_construct(vm::VMObject* self, uint32_t color, double alpha, double blurX, double blurY, double strength,
                                      int32_t quality, int32_t inner, int32_t knockout, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess f(self, env);
    f.setUint("color", color);
    f.setNumber("alpha", alpha);
    f.setNumber("blurX", blurX);
    f.setNumber("blurY", blurY);
    f.setInt("quality", quality);
    f.setNumber("strength", strength);
    f.setBoolean("inner", inner);
    f.setBoolean("knockout", knockout);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::GlowFilter_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::GlowFilter,
                                           {"color", "alpha", "blurX", "blurY", "strength", "quality", "inner", "knockout"});
}

vm::Atom Bodies::BlurFilter_construct(vm::VMObject* self, double blurX, double blurY, int32_t quality, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess f(self, env);
    f.setNumber("blurX", blurX);
    f.setNumber("blurY", blurY);
    f.setInt("quality", quality);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::BlurFilter_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::BlurFilter, {"blurX", "blurY", "quality"});
}

vm::Atom Bodies::BevelFilter_construct(vm::VMObject* self, double distance, double angle, uint32_t highlightColor,
                                       double highlightAlpha, uint32_t shadowColor, double shadowAlpha, double blurX, double blurY,
                                       double strength, int32_t quality, vm::String* type, int32_t knockout, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess f(self, env);
    f.setNumber("distance", distance);
    f.setNumber("angle", angle);
    f.setUint("highlightColor", highlightColor);
    f.setNumber("highlightAlpha", highlightAlpha);
    f.setUint("shadowColor", shadowColor);
    f.setNumber("shadowAlpha", shadowAlpha);
    f.setNumber("blurX", blurX);
    f.setNumber("blurY", blurY);
    f.setInt("quality", quality);
    f.setNumber("strength", strength);
    f.setString("type", type);
    f.setBoolean("knockout", knockout);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::BevelFilter_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::BevelFilter,
                                           {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha",
                                            "blurX", "blurY", "strength", "quality", "type", "knockout"});
}

namespace {

// The gradient filters share arguments and order: colours before alphas and ratios, which only fill or
// shorten the entries the colours made.
void constructGradient(vm::VMObject* self, double distance, double angle, vm::VMObject* colors, vm::VMObject* alphas,
                       vm::VMObject* ratios, double blurX, double blurY, double strength, int32_t quality, vm::String* type,
                       int32_t knockout, vm::MethodEnv* env)
{
    ScriptPropertyAccess f(self, env);
    f.setNumber("distance", distance);
    f.setNumber("angle", angle);
    f.setIfGiven("colors", colors);
    f.setIfGiven("alphas", alphas);
    f.setIfGiven("ratios", ratios);
    f.setNumber("blurX", blurX);
    f.setNumber("blurY", blurY);
    f.setInt("quality", quality);
    f.setNumber("strength", strength);
    f.setString("type", type);
    f.setBoolean("knockout", knockout);
}

constexpr std::initializer_list<const char*> kGradientArguments = {"distance", "angle",    "colors",  "alphas",
                                                                   "ratios",   "blurX",    "blurY",   "strength",
                                                                   "quality",  "type",     "knockout"};

} // namespace

vm::Atom Bodies::GradientBevelFilter_construct(vm::VMObject* self, double distance, double angle, vm::VMObject* colors,
                                               vm::VMObject* alphas, vm::VMObject* ratios, double blurX, double blurY,
                                               double strength, int32_t quality, vm::String* type, int32_t knockout,
                                               vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    constructGradient(self, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type, knockout, env);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::GradientBevelFilter_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::GradientBevelFilter, kGradientArguments);
}

vm::Atom Bodies::GradientGlowFilter_construct(vm::VMObject* self, double distance, double angle, vm::VMObject* colors,
                                              vm::VMObject* alphas, vm::VMObject* ratios, double blurX, double blurY,
                                              double strength, int32_t quality, vm::String* type, int32_t knockout,
                                              vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    constructGradient(self, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type, knockout, env);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::GradientGlowFilter_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::GradientGlowFilter, kGradientArguments);
}

vm::Atom Bodies::ConvolutionFilter_construct(vm::VMObject* self, double matrixX, double matrixY, vm::VMObject* matrix,
                                             double divisor, double bias, int32_t preserveAlpha, int32_t clamp, uint32_t color,
                                             double alpha, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess f(self, env);
    f.setNumber("matrixX", matrixX);
    f.setNumber("matrixY", matrixY);
    f.setIfGiven("matrix", matrix);
    f.setNumber("divisor", divisor);
    f.setNumber("bias", bias);
    f.setBoolean("preserveAlpha", preserveAlpha);
    f.setBoolean("clamp", clamp);
    f.setUint("color", color);
    f.setNumber("alpha", alpha);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ConvolutionFilter_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::ConvolutionFilter, {"matrixX", "matrixY", "matrix", "divisor", "bias",
                                                                          "preserveAlpha", "clamp", "color", "alpha"});
}

vm::Atom Bodies::ColorMatrixFilter_construct(vm::VMObject* self, vm::VMObject* matrix, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess(self, env).setIfGiven("matrix", matrix);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ColorMatrixFilter_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::ColorMatrixFilter, {"matrix"});
}

vm::Atom Bodies::DisplacementMapFilter_construct(vm::VMObject* self, vm::VMObject* mapBitmap, vm::VMObject* mapPoint,
                                                 uint32_t componentX, uint32_t componentY, double scaleX, double scaleY,
                                                 vm::String* mode, uint32_t color, double alpha, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess f(self, env);
    f.setIfGiven("mapBitmap", mapBitmap);
    f.setIfGiven("mapPoint", mapPoint);
    f.setUint("componentX", componentX);
    f.setUint("componentY", componentY);
    f.setNumber("scaleX", scaleX);
    f.setNumber("scaleY", scaleY);
    f.setString("mode", mode);
    f.setUint("color", color);
    f.setNumber("alpha", alpha);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::DisplacementMapFilter_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::DisplacementMapFilter, {"mapBitmap", "mapPoint", "componentX", "componentY",
                                                                              "scaleX", "scaleY", "mode", "color", "alpha"});
}

vm::Atom Bodies::ShaderFilter_construct(vm::VMObject* self, vm::VMObject* shader, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess(self, env).setIfGiven("shader", shader);
    return vm::kUndefinedAtom;
}

int32_t Bodies::ShaderFilter_get_leftExtension(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return extensionEdge(self, "left", env);
}

vm::Atom Bodies::ShaderFilter_set_leftExtension(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setExtensionEdge(self, "left", value, env);
    return vm::kUndefinedAtom;
}

int32_t Bodies::ShaderFilter_get_topExtension(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return extensionEdge(self, "top", env);
}

vm::Atom Bodies::ShaderFilter_set_topExtension(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setExtensionEdge(self, "top", value, env);
    return vm::kUndefinedAtom;
}

int32_t Bodies::ShaderFilter_get_rightExtension(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return extensionEdge(self, "right", env);
}

vm::Atom Bodies::ShaderFilter_set_rightExtension(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setExtensionEdge(self, "right", value, env);
    return vm::kUndefinedAtom;
}

int32_t Bodies::ShaderFilter_get_bottomExtension(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return extensionEdge(self, "bottom", env);
}

vm::Atom Bodies::ShaderFilter_set_bottomExtension(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setExtensionEdge(self, "bottom", value, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Filters_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::BitmapFilter, {object});
    vm::ClassClosure* filter = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::BitmapFilter);
    for (uint32_t id : {ClassId::DropShadowFilter, ClassId::GlowFilter, ClassId::BlurFilter, ClassId::BevelFilter,
                        ClassId::GradientBevelFilter, ClassId::GradientGlowFilter, ClassId::ConvolutionFilter,
                        ClassId::ColorMatrixFilter, ClassId::DisplacementMapFilter, ClassId::ShaderFilter})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, filter});
    for (uint32_t id : {ClassId::BitmapFilterQuality, ClassId::BitmapFilterType, ClassId::DisplacementMapFilterMode})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureFilters
